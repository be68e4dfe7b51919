/*
 * Builds a fresh page on every call and keeps no state between calls. Success and failure pages
 * come from one shared builder, so they differ only in the status line added to the message and in
 * the picture.
 */
#include "core/UpdateTexts.h"

namespace gm::utils {

namespace {

constexpr int centred = 2;
constexpr int successPicture = 2;
constexpr int failedPicture = 3;

FormatedText resultText(const std::string& firstLine, const std::string& hint, int picture)
{
    FormatedText text;
    text.addText(firstLine, centred);
    text.addSpace(85.0f);
    // Added also when empty, so that every result page has the same layout.
    text.addText(hint, centred);
    text.images.push_back({picture, centred, {0.0f, 140.0f}, {51.0f, 50.0f}});
    return text;
}

} // namespace

FormatedText updateProgressText(const std::string& message, const std::string& fileName)
{
    FormatedText text;
    text.addText(message, centred);
    // With an empty file name both the gap and the file line are left out, so the page holds the
    // message alone.
    if (!fileName.empty()) {
        text.addSpace(210.0f);
        text.addText("Update file:\n\"" + fileName + "\"", centred);
    }
    return text;
}

FormatedText updateSuccessText(const std::string& message, const std::string& hint)
{
    return resultText(message + "\n Status: SUCCESS.", hint, successPicture);
}

FormatedText updateFailedText(const std::string& message, const std::string& hint)
{
    return resultText(message + "\n Status: FAILED.", hint, failedPicture);
}

} // namespace gm::utils
