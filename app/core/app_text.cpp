/*
 * Finds interface text in a static table: a binary search gives the row of the key, a linear scan
 * the column of the language. Language codes are first mapped to their preferred form, so a legacy
 * code reaches the same column as its replacement. Returned strings share the table's characters
 * until they are modified. Both binary searches rely on arrays sorted by plain code unit order.
 */
#include "app_text.h"

#include "app_text_data.h"

#include <algorithm>
#include <array>

namespace {

QString fromStatic(std::u16string_view text)
{
    // The table lives for the whole run: share its characters instead of copying.
    return QString::fromRawData(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

// Copies nothing, so the result is valid only as long as the characters behind the argument.
std::u16string_view toView(QStringView text)
{
    return {reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size())};
}

struct Deprecated
{
    std::u16string_view code;
    std::u16string_view preferred;
};

// Deprecated language subtags with a preferred value, from the IANA language
// subtag registry, sorted by code.
constexpr std::array<Deprecated, 78> deprecatedLanguages{{
    {u"aam", u"aas"}, {u"adp", u"dz"},  {u"aue", u"ktz"}, {u"ayx", u"nun"}, {u"bgm", u"bcg"}, {u"bjd", u"drl"},
    {u"ccq", u"rki"}, {u"cjr", u"mom"}, {u"cka", u"cmr"}, {u"cmk", u"xch"}, {u"coy", u"pij"}, {u"cqu", u"quh"},
    {u"drh", u"khk"}, {u"drw", u"prs"}, {u"gav", u"dev"}, {u"gfx", u"vaj"}, {u"ggn", u"gvr"}, {u"gti", u"nyc"},
    {u"guv", u"duz"}, {u"hrr", u"jal"}, {u"ibi", u"opa"}, {u"ilw", u"gal"}, {u"in", u"id"},   {u"iw", u"he"},
    {u"jeg", u"oyb"}, {u"ji", u"yi"},   {u"jw", u"jv"},   {u"kgc", u"tdf"}, {u"kgh", u"kml"}, {u"koj", u"kwv"},
    {u"krm", u"bmf"}, {u"ktr", u"dtp"}, {u"kvs", u"gdj"}, {u"kwq", u"yam"}, {u"kxe", u"tvd"}, {u"kzj", u"dtp"},
    {u"kzt", u"dtp"}, {u"lii", u"raq"}, {u"lmm", u"rmx"}, {u"meg", u"cir"}, {u"mo", u"ro"},   {u"mst", u"mry"},
    {u"mwj", u"vaj"}, {u"myt", u"mry"}, {u"nad", u"xny"}, {u"ncp", u"kdz"}, {u"nnx", u"ngv"}, {u"nts", u"pij"},
    {u"oun", u"vaj"}, {u"pcr", u"adx"}, {u"pmc", u"huw"}, {u"pmu", u"phr"}, {u"ppa", u"bfy"}, {u"ppr", u"lcq"},
    {u"pry", u"prt"}, {u"puz", u"pub"}, {u"sca", u"hle"}, {u"skk", u"oyb"}, {u"tdu", u"dtp"}, {u"thc", u"tpo"},
    {u"thx", u"oyb"}, {u"tie", u"ras"}, {u"tkk", u"twm"}, {u"tlw", u"weo"}, {u"tmp", u"tyj"}, {u"tne", u"kak"},
    {u"tnf", u"prs"}, {u"tsf", u"taj"}, {u"uok", u"ema"}, {u"xba", u"cax"}, {u"xia", u"acn"}, {u"xkh", u"waw"},
    {u"xsj", u"suj"}, {u"ybd", u"rki"}, {u"yma", u"lrr"}, {u"ymt", u"mtm"}, {u"yos", u"zom"}, {u"yuu", u"yug"},
}};

// canonicalLanguageCode searches this array by halves, so one entry out of order could hide
// others; the build stops instead.
static_assert(std::is_sorted(deprecatedLanguages.begin(), deprecatedLanguages.end(),
                             [](const Deprecated &a, const Deprecated &b) { return a.code < b.code; }));

// Returns the row stored with the key, not its position in sortedKeys, because the texts are
// indexed by row. The match is case-sensitive, and -1 means the key is unknown.
int rowOf(QStringView key)
{
    const std::u16string_view wanted = toView(key);
    const auto *begin = std::begin(app_text_data::sortedKeys);
    const auto *end = std::end(app_text_data::sortedKeys);
    const auto *found = std::lower_bound(begin, end, wanted, [](const app_text_data::KeyIndex &entry,
                                                                std::u16string_view k) { return entry.key < k; });
    // The search stops at the first key not below the wanted one, which may be the end or a
    // different key, so both are checked.
    return found != end && found->key == wanted ? found->row : -1;
}

} // namespace

// Only the whole code is matched, in lower case: "iw" gives "he", but "iw-IL" comes back
// unchanged. Without a match the result views the caller's own characters and must not outlive
// them.
QStringView canonicalLanguageCode(QStringView language)
{
    const std::u16string_view code = toView(language);
    const auto found = std::lower_bound(deprecatedLanguages.begin(), deprecatedLanguages.end(), code,
                                        [](const Deprecated &entry, std::u16string_view c) { return entry.code < c; });
    // For "en" the search stops at "gav", the next code in order; without the equality test it
    // would turn into "dev".
    if (found != deprecatedLanguages.end() && found->code == code)
        return QStringView(found->preferred.data(), qsizetype(found->preferred.size()));
    return language;
}

int appTextColumn(QStringView language)
{
    const std::u16string_view code = toView(canonicalLanguageCode(language));
    for (int column = 0; column < app_text_data::languageCount; ++column)
        if (app_text_data::languages[column] == code)
            return column;
    return 0;
}

QString appText(QStringView language, QStringView key, const AppTextParams &params)
{
    const int row = rowOf(key);
    if (row < 0)
        return QString();
    QString text = fromStatic(app_text_data::texts[row][appTextColumn(language)]);
    // Later entries also see text inserted by earlier ones: with a = "{b}" and then b = "x", "{a}"
    // becomes "{b}" and finally "x". In the opposite order the result stays "{b}".
    for (const auto &[name, value] : params) {
        const QString placeholder = u'{' + name + u'}';
        text.replace(placeholder, value); // literal; detaches from the table on first change
    }
    return text;
}

QStringList appTextKeys()
{
    QStringList keys;
    keys.reserve(app_text_data::rowCount);
    for (const auto key : app_text_data::keysInTableOrder)
        keys.append(fromStatic(key));
    return keys;
}
