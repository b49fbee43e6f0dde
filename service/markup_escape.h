/*
 * Escapes text in a single pass, so the ampersand of an entity just written is not escaped again;
 * "a & b" grows from 5 bytes to 9.
 */
#pragma once

#include <string>

// Text for HTML or XML: & < > " written as entities.
inline std::string escapeMarkup(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // Bytes of multi-byte UTF-8 characters land here and are copied unchanged.
            out.push_back(c);
        }
    }
    return out;
}
