// Turns the text table (one "<key>\t<text>" file per language, in the table's
// order) into constant C++ data for the app library, after checking that every
// language has every key, in the same order, with a non-empty text and the same
// placeholders as English. A text may count with one plural block (see
// app/core/text/plural_text.h); the block must be well formed, have an "other" form
// that shows the count, and its forms the same placeholders, and its name counts
// as a placeholder of the text. Which plural categories a language needs is
// checked against ICU by the tests.
//
//   app_text_gen OUTPUT.cpp TEXT_DIR en ru es ...

#include "plural_text.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Row
{
    std::string key;
    std::string text;
};

std::vector<Row> readLanguage(const std::string &path, std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return {};
    }
    std::vector<Row> rows;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto tab = line.find('\t');
        if (tab == std::string::npos || line.find('\t', tab + 1) != std::string::npos) {
            error = path + ":" + std::to_string(number) + ": expected <key><TAB><text>";
            return {};
        }
        rows.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return rows;
}

using Names = std::set<std::string>;

// The placeholder names of a plain text, "{name}" each.
Names plainPlaceholders(std::string_view text)
{
    Names names;
    for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
        const auto close = text.find('}', open + 1);
        if (close == std::string::npos)
            break;
        const std::string_view name = text.substr(open + 1, close - open - 1);
        const bool identifier = !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '_';
        });
        if (identifier)
            names.emplace(name);
    }
    return names;
}

// The placeholder names of a text, the count of a plural block included; an
// error for a block that is not sound.
Names placeholders(const std::string &text, std::string &error)
{
    const auto parsed = plural_text::parse(std::string_view(text));
    if (parsed.kind == plural_text::Kind::Plain)
        return plainPlaceholders(text);
    if (parsed.kind == plural_text::Kind::Malformed) {
        error = "has a malformed plural block";
        return {};
    }
    const auto *other = parsed.find("other");
    if (other->text.find('#') == std::string_view::npos) {
        error = "has an 'other' form that does not show the count";
        return {};
    }
    const Names inForms = plainPlaceholders(other->text);
    for (std::size_t i = 0; i < parsed.formCount; ++i) {
        if (plainPlaceholders(parsed.forms[i].text) != inForms) {
            error = "has plural forms with different placeholders";
            return {};
        }
    }
    Names names = plainPlaceholders(parsed.before);
    names.merge(plainPlaceholders(parsed.after));
    names.insert(inForms.begin(), inForms.end());
    names.emplace(parsed.argument);
    return names;
}

// The name of the plural block's count, or empty.
std::string countName(const std::string &text)
{
    const auto parsed = plural_text::parse(std::string_view(text));
    return parsed.kind == plural_text::Kind::Plural ? std::string(parsed.argument) : std::string();
}

// A UTF-8 text as the body of a u"..." literal.
std::string literal(const std::string &text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '?')
            out += "\\?"; // no trigraphs, ever
        else
            out += static_cast<char>(c);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::cerr << "usage: app_text_gen OUTPUT.cpp TEXT_DIR LANG...\n";
        return 2;
    }
    const std::string output = argv[1];
    const std::string dir = argv[2];
    std::vector<std::string> languages(argv + 3, argv + argc);

    std::vector<std::vector<Row>> columns;
    for (const auto &language : languages) {
        std::string error;
        columns.push_back(readLanguage(dir + "/" + language + ".tsv", error));
        if (!error.empty()) {
            std::cerr << "app_text_gen: " << error << "\n";
            return 1;
        }
    }

    const auto &english = columns.front();
    int problems = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].size() != english.size()) {
            std::cerr << "app_text_gen: " << languages[c] << " has " << columns[c].size() << " rows, English has "
                      << english.size() << "\n";
            return 1;
        }
        for (std::size_t r = 0; r < english.size(); ++r) {
            const Row &row = columns[c][r];
            if (row.key != english[r].key) {
                std::cerr << "app_text_gen: " << languages[c] << " row " << r + 1 << " is '" << row.key
                          << "', expected '" << english[r].key << "'\n";
                ++problems;
            } else if (row.text.empty()) {
                std::cerr << "app_text_gen: " << languages[c] << " '" << row.key << "' is empty\n";
                ++problems;
            } else {
                std::string error;
                std::string englishError;
                const Names names = placeholders(row.text, error);
                const Names englishNames = placeholders(english[r].text, englishError);
                if (!error.empty()) {
                    std::cerr << "app_text_gen: " << languages[c] << " '" << row.key << "' " << error << "\n";
                    ++problems;
                } else if (englishError.empty() && names != englishNames) {
                    std::cerr << "app_text_gen: " << languages[c] << " '" << row.key
                              << "' has other placeholders than English\n";
                    ++problems;
                }
            }
        }
    }
    if (problems)
        return 1;

    // Every plural block of a row counts the same placeholder.
    std::vector<std::string> countNames(english.size());
    for (std::size_t r = 0; r < english.size(); ++r) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::string name = countName(columns[c][r].text);
            if (name.empty())
                continue;
            if (countNames[r].empty()) {
                countNames[r] = name;
            } else if (name != countNames[r]) {
                std::cerr << "app_text_gen: " << languages[c] << " '" << english[r].key << "' counts '" << name
                          << "', another language counts '" << countNames[r] << "'\n";
                return 1;
            }
        }
    }

    std::vector<std::size_t> order(english.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return english[a].key < english[b].key; });
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (english[order[i]].key == english[order[i - 1]].key) {
            std::cerr << "app_text_gen: duplicate key '" << english[order[i]].key << "'\n";
            return 1;
        }
    }

    std::ostringstream out;
    out << "// Generated by app_text_gen from app/core/text/translations/*.tsv. Do not edit.\n"
        << "#include \"core/text/app_text_data.h\"\n\n"
        << "namespace app_text_data {\n\n"
        << "const std::u16string_view languages[languageCount] = {";
    for (const auto &language : languages)
        out << "u\"" << language << "\", ";
    out << "};\n\n"
        << "const std::u16string_view texts[rowCount][languageCount] = {\n";
    for (std::size_t r = 0; r < english.size(); ++r) {
        out << "    {";
        for (std::size_t c = 0; c < columns.size(); ++c)
            out << (c ? ", " : "") << "u\"" << literal(columns[c][r].text) << "\"";
        out << "},\n";
    }
    out << "};\n\n"
        << "const std::u16string_view keysInTableOrder[rowCount] = {\n";
    for (const auto &row : english)
        out << "    u\"" << row.key << "\",\n";
    out << "};\n\n"
        << "const KeyIndex sortedKeys[rowCount] = {\n";
    for (std::size_t i : order)
        out << "    {u\"" << english[i].key << "\", " << i << "},\n";
    out << "};\n\n"
        << "const std::u16string_view countNames[rowCount] = {\n";
    for (const auto &name : countNames)
        out << "    u\"" << name << "\",\n";
    out << "};\n\n} // namespace app_text_data\n";

    // Rewrite only on change, so the library is not rebuilt for nothing.
    std::string previous;
    {
        std::ifstream in(output, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        previous = buffer.str();
    }
    if (previous != out.str()) {
        std::ofstream file(output, std::ios::binary | std::ios::trunc);
        file << out.str();
        if (!file) {
            std::cerr << "app_text_gen: cannot write " << output << "\n";
            return 1;
        }
    }
    if (english.size() != 214 || languages.size() != 11)
        std::cerr << "app_text_gen: note: " << english.size() << " keys in " << languages.size() << " languages\n";
    return 0;
}
