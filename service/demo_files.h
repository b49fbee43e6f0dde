#pragma once

#include "crypto.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Small but valid files for the demo mail's attachments, made in code so that
// nothing is copied from elsewhere. The same input gives the same bytes.
namespace ondrel::service::demo_files {

struct Rgb
{
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

// A PNG image (8-bit RGB) whose pixels `paint` gives.
crypto::Bytes png(int width, int height, const std::function<Rgb(int x, int y)> &paint);

// A banner: `color` with a lighter band and a round mark, as used for logos in newsletters.
crypto::Bytes bannerPng(int width, int height, Rgb color);
// A small landscape picture (sky, sun, hills) varied by `variant`.
crypto::Bytes photoPng(int width, int height, int variant);

// A one-page PDF with a title and lines of text. The standard fonts cannot
// show characters outside ASCII; they are written as "?".
crypto::Bytes pdf(const std::string &title, const std::vector<std::string> &lines);

// A Word document (.docx) with a heading and paragraphs (any Unicode text).
crypto::Bytes docx(const std::string &title, const std::vector<std::string> &paragraphs);

// A ZIP archive of (name, content) entries, compressed with deflate.
crypto::Bytes zip(const std::vector<std::pair<std::string, std::string>> &entries);

} // namespace ondrel::service::demo_files
