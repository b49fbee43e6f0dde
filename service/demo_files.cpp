/*
 * Builds small PNG, PDF, ZIP and DOCX files in memory and returns each as bytes. The builders
 * share a few private helpers that write integers in a fixed byte order and run zlib. Both picture
 * makers hand a per-pixel function to png, which filters, compresses and wraps the rows; docx
 * writes three XML parts and passes them to zip. No state outlives a call, no clock or random
 * source is read, and a failing deflate surfaces as std::runtime_error.
 */
#include "demo_files.h"
#include "markup_escape.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace ondrel::service::demo_files {

namespace {

    void put32(crypto::Bytes &out, std::uint32_t value) // big-endian, as PNG wants
    {
        out.push_back(static_cast<unsigned char>(value >> 24));
        out.push_back(static_cast<unsigned char>(value >> 16));
        out.push_back(static_cast<unsigned char>(value >> 8));
        out.push_back(static_cast<unsigned char>(value));
    }

    void putLe16(std::string &out, std::uint32_t value) // little-endian, as ZIP wants
    {
        out.push_back(static_cast<char>(value & 0xff));
        out.push_back(static_cast<char>((value >> 8) & 0xff));
    }

    // The low half goes first: 0x04034b50 becomes 50 4b 03 04, the order in which ZIP readers
    // expect a record's signature.
    void putLe32(std::string &out, std::uint32_t value)
    {
        putLe16(out, value & 0xffff);
        putLe16(out, value >> 16);
    }

    // The length counts the data alone, while the CRC covers type and data together, which is why
    // the two are joined in a buffer first. Empty data, as for IEND, is valid and gives length 0.
    void chunk(crypto::Bytes &out, const char type[4], const crypto::Bytes &data)
    {
        put32(out, static_cast<std::uint32_t>(data.size()));
        crypto::Bytes typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        out.insert(out.end(), typed.begin(), typed.end());
        put32(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    }

    // zlib stream (with header) or raw deflate data (windowBits -15).
    std::string deflateData(const std::string &input, int windowBits)
    {
        z_stream stream {};
        if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflate cannot start");
        // deflateBound gives the largest size the result can have, so one deflate call with
        // Z_FINISH is enough and no refill loop is needed.
        std::string out(deflateBound(&stream, static_cast<uLong>(input.size())), '\0');
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
        stream.avail_in = static_cast<uInt>(input.size());
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        const int result = deflate(&stream, Z_FINISH);
        // Taken before deflateEnd, which in turn runs ahead of the result check so that a failed
        // deflate does not leak zlib's state.
        const auto written = stream.total_out;
        deflateEnd(&stream);
        if (result != Z_STREAM_END)
            throw std::runtime_error("deflate failed");
        out.resize(written);
        return out;
    }


    // Text for a PDF string literal: ASCII only, with ( ) \ escaped.
    std::string pdfText(const std::string &text)
    {
        // Control characters below 0x20 are dropped, line breaks included, so the literal stays on
        // one line. "Tea (2)" becomes "Tea \(2\)", and "é", two bytes in UTF-8, becomes one "?".
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80) {
                // One "?" per character: skip its continuation bytes.
                while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xc0) == 0x80)
                    ++i;
                out.push_back('?');
            } else if (c == '(' || c == ')' || c == '\\') {
                out.push_back('\\');
                out.push_back(static_cast<char>(c));
            } else if (c >= 0x20) {
                out.push_back(static_cast<char>(c));
            }
        }
        return out;
    }

    // t runs from 0, which gives a, to 1, which gives b; the fraction is cut off. mix(28, 255,
    // 0.55) is 28 + 227 * 0.55 = 152.85, so 152. The subtraction is done in int, so b may be below
    // a.
    std::uint8_t mix(std::uint8_t a, std::uint8_t b, double t)
    {
        return static_cast<std::uint8_t>(std::clamp(a + (b - a) * t, 0.0, 255.0));
    }

} // namespace

// Width and height must be positive, as PNG knows no empty picture. paint is called once for each
// pixel, row by row from the top left, and only before png returns, so it may hold references to
// the caller's locals.
crypto::Bytes png(int width, int height, const std::function<Rgb(int x, int y)> &paint)
{
    std::string raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
    // Every row uses the "Up" filter (the difference to the row above), which
    // turns smooth pictures into long runs that deflate well.
    std::string previous(3 * static_cast<std::size_t>(width), '\0');
    std::string row(previous.size(), '\0');
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb pixel = paint(x, y);
            row[3 * static_cast<std::size_t>(x)] = static_cast<char>(pixel.r);
            row[3 * static_cast<std::size_t>(x) + 1] = static_cast<char>(pixel.g);
            row[3 * static_cast<std::size_t>(x) + 2] = static_cast<char>(pixel.b);
        }
        raw.push_back('\2');
        // Differences wrap modulo 256: a 10 below a 250 is stored as 16, and a reader gets 250 +
        // 16 = 266, so 10 again. The top row is compared with zeros, as PNG defines.
        for (std::size_t i = 0; i < row.size(); ++i)
            raw.push_back(static_cast<char>(
                static_cast<unsigned char>(row[i]) - static_cast<unsigned char>(previous[i])));
        previous.swap(row);
    }
    crypto::Bytes out { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    crypto::Bytes header;
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), { 8, 2, 0, 0, 0 }); // 8 bits, RGB, deflate, no filter set, no interlace
    chunk(out, "IHDR", header);
    const std::string compressed = deflateData(raw, 15);
    chunk(out, "IDAT", crypto::Bytes(compressed.begin(), compressed.end()));
    chunk(out, "IEND", {});
    return out;
}

crypto::Bytes bannerPng(int width, int height, Rgb color)
{
    const Rgb light { mix(color.r, 255, 0.55), mix(color.g, 255, 0.55), mix(color.b, 255, 0.55) };
    // The disc sits in a square of side height at the left edge, so cx comes from the height as
    // well. At 600 by 120 its centre is (60, 60) and its radius 38.4; the band covers x 121 to 539
    // and y 49 to 71.
    const double cx = height * 0.5;
    const double cy = height * 0.5;
    const double radius = height * 0.32;
    return png(width, height, [&](int x, int y) {
        const double dx = x - cx;
        const double dy = y - cy;
        if (dx * dx + dy * dy <= radius * radius)
            return Rgb { 255, 255, 255 };
        if (x > height && y > height * 0.4 && y < height * 0.6 && x < width - height * 0.5)
            return light;
        return color;
    });
}

// variant must not be negative, or the remainders would be negative too. It shifts the green of
// sky and hills, the sun's place and the wave of the horizon: variant 3 gives a sky green of 120 +
// 69 % 60 = 129 and a sun at 0.266 of the width.
crypto::Bytes photoPng(int width, int height, int variant)
{
    const Rgb skyTop { 70, static_cast<std::uint8_t>(120 + (variant * 23) % 60), 200 };
    const Rgb skyBottom { 190, 220, 245 };
    const Rgb hill { 60, static_cast<std::uint8_t>(140 + (variant * 17) % 50), 70 };
    const double sunX = width * (0.2 + 0.6 * ((variant * 37) % 100) / 100.0);
    const double sunY = height * 0.3;
    const double sunRadius = height * 0.1;
    return png(width, height, [&](int x, int y) {
        const double horizon = height * (0.62 + 0.08 * std::sin((x + variant * 13) * 0.045));
        if (y > horizon) {
            const double shade = (y - horizon) / (height - horizon + 1.0);
            return Rgb { mix(hill.r, 20, shade), mix(hill.g, 70, shade), mix(hill.b, 30, shade) };
        }
        const double dx = x - sunX;
        const double dy = y - sunY;
        if (dx * dx + dy * dy <= sunRadius * sunRadius)
            return Rgb { 255, 214, 90 };
        const double t = static_cast<double>(y) / height;
        return Rgb { mix(skyTop.r, skyBottom.r, t), mix(skyTop.g, skyBottom.g, t),
            mix(skyTop.b, skyBottom.b, t) };
    });
}

crypto::Bytes pdf(const std::string &title, const std::vector<std::string> &lines)
{
    // Td moves relative to the current line, so the order of these steps sets the layout: title at
    // y 770, first line at 740, then 16 points lower each time. Nothing wraps or starts a new
    // page; the 47th line is at y 4, and later ones fall off the page.
    std::string content = "BT\n/F1 18 Tf\n72 770 Td\n(" + pdfText(title) + ") Tj\n/F1 11 Tf\n0 -30 Td\n";
    for (const std::string &line : lines)
        content += "(" + pdfText(line) + ") Tj\n0 -16 Td\n";
    content += "ET\n";

    // An object's number is its place in this list plus one, and references such as 4 0 R rely on
    // that. A new object goes at the end unless the references change too.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Offsets are byte positions from the start of the file, so each must be noted before its
        // object is appended.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char entry[24];
        // An entry must be exactly 20 bytes, which the space before the line break completes: 10
        // digits, space, 5 digits, space, n, space, newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return crypto::Bytes(out.begin(), out.end());
}

// Writes header, name and packed data of each entry into out and builds the matching directory
// record alongside; the directory and the end record follow once all entries are in. There is no
// ZIP64 form, so sizes and offsets must fit 32 bits, name lengths and the entry count 16. An empty
// list gives the end record alone.
crypto::Bytes zip(const std::vector<std::pair<std::string, std::string>> &entries)
{
    // A fixed time stamp (2024-01-01 12:00) keeps the archive the same on every run.
    constexpr std::uint32_t kDosTime = 12 << 11;
    constexpr std::uint32_t kDosDate = ((2024 - 1980) << 9) | (1 << 5) | 1;
    std::string out;
    std::string directory;
    for (const auto &[name, content] : entries) {
        const std::string packed = deflateData(content, -15);
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef *>(content.data()), static_cast<uInt>(content.size())));
        // Must be read before the header is appended, since the directory record points at the
        // header's first byte.
        const auto offset = static_cast<std::uint32_t>(out.size());

        putLe32(out, 0x04034b50);
        putLe16(out, 20); // version needed
        putLe16(out, 0x0800); // UTF-8 names
        putLe16(out, 8); // deflate
        putLe16(out, kDosTime);
        putLe16(out, kDosDate);
        putLe32(out, crc);
        putLe32(out, static_cast<std::uint32_t>(packed.size()));
        putLe32(out, static_cast<std::uint32_t>(content.size()));
        putLe16(out, static_cast<std::uint32_t>(name.size()));
        putLe16(out, 0);
        out += name;
        out += packed;

        putLe32(directory, 0x02014b50);
        putLe16(directory, 20); // made by
        putLe16(directory, 20); // needed
        putLe16(directory, 0x0800);
        putLe16(directory, 8);
        putLe16(directory, kDosTime);
        putLe16(directory, kDosDate);
        putLe32(directory, crc);
        putLe32(directory, static_cast<std::uint32_t>(packed.size()));
        putLe32(directory, static_cast<std::uint32_t>(content.size()));
        putLe16(directory, static_cast<std::uint32_t>(name.size()));
        putLe16(directory, 0); // extra
        putLe16(directory, 0); // comment
        putLe16(directory, 0); // disk
        putLe16(directory, 0); // internal attributes
        putLe32(directory, 0); // external attributes
        putLe32(directory, offset);
        directory += name;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    putLe32(out, 0x06054b50);
    putLe16(out, 0);
    putLe16(out, 0);
    putLe16(out, static_cast<std::uint32_t>(entries.size()));
    putLe16(out, static_cast<std::uint32_t>(entries.size()));
    putLe32(out, static_cast<std::uint32_t>(directory.size()));
    putLe32(out, directoryOffset);
    putLe16(out, 0);
    return crypto::Bytes(out.begin(), out.end());
}

// Packs three parts: the content types, the relationship that leads to the main part, and the main
// part itself. The path word/document.xml is written in all three places and must agree.
crypto::Bytes docx(const std::string &title, const std::vector<std::string> &paragraphs)
{
    const std::string contentTypes
        = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
          "\n"
          R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
          R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
          R"(<Default Extension="xml" ContentType="application/xml"/>)"
          R"(<Override PartName="/word/document.xml" )"
          R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
          R"(</Types>)";
    const std::string relationships
        = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
          "\n"
          R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
          R"(<Relationship Id="rId1" )"
          R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" )"
          R"(Target="word/document.xml"/>)"
          R"(</Relationships>)";
    // Sizes count half points, so 32 is 16 points. Text has to pass through escapeMarkup, or a "&"
    // in it would break the XML; xml:space keeps its outer spaces.
    std::string body = R"(<w:p><w:r><w:rPr><w:b/><w:sz w:val="32"/></w:rPr><w:t xml:space="preserve">)"
        + escapeMarkup(title) + "</w:t></w:r></w:p>";
    for (const std::string &paragraph : paragraphs)
        body += R"(<w:p><w:r><w:t xml:space="preserve">)" + escapeMarkup(paragraph) + "</w:t></w:r></w:p>";
    const std::string document
        = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
          "\n"
          R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
        + body + "<w:sectPr/></w:body></w:document>";
    return zip({ { "[Content_Types].xml", contentTypes }, { "_rels/.rels", relationships },
        { "word/document.xml", document } });
}

} // namespace ondrel::service::demo_files
