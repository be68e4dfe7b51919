#pragma once
// A failed comparison of two pages shows their texts rather than their bytes.
#include <ostream>

#include "core/FormatedText.h"

namespace gm {

inline void PrintTo(const FormatedText& page, std::ostream* out)
{
    *out << "page {";
    const char* separator = " ";
    for (const FormatedText::Paragraph& paragraph : page.paragraphs) {
        *out << separator << '"' << paragraph.text << '"';
        separator = ", ";
    }
    *out << " }";
}

} // namespace gm
