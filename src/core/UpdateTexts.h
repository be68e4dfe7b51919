#pragma once
// The pages every firmware update shows while it runs and when it ends, so that all update
// paths read alike: the message, then " Status: SUCCESS." or " Status: FAILED." and a hint.
#include <string>

#include "core/FormatedText.h"

namespace gm::utils {

FormatedText updateProgressText(const std::string& message, const std::string& fileName);
FormatedText updateSuccessText(const std::string& message, const std::string& hint);
FormatedText updateFailedText(const std::string& message, const std::string& hint);

} // namespace gm::utils
