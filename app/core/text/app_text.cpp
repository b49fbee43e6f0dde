/*
 * Looks up interface texts by key and language and fills in counts and named values. A key leads
 * to a row and a language to a column; the text found there is parsed for a plural block, the
 * block is reduced to the form that fits the count, and placeholders are filled last. Texts stay
 * views into static tables until something has to change, so the lifetime of the source matters
 * throughout. The two problem-listing functions run the same parser and ICU rules over texts to
 * report forms that do not suit a language.
 */
#include "core/text/app_text.h"

#include "core/text/app_text_data.h"
#include "core/text/plural_text.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

using namespace Qt::StringLiterals;

namespace {

QString fromStatic(std::u16string_view text)
{
    // The table lives for the whole run: share its characters instead of copying.
    return QString::fromRawData(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

// Nothing is copied: the view is valid only as long as the characters behind `text`.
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

// canonicalLanguageCode() searches this table by halving, which misses entries when the order is
// broken; a misplaced line stops the build instead.
static_assert(std::is_sorted(deprecatedLanguages.begin(), deprecatedLanguages.end(),
                             [](const Deprecated &a, const Deprecated &b) { return a.code < b.code; }));

// Binary search over an index sorted by key. Each entry carries its row in the text table, because
// the table keeps an order of its own. Gives -1 for an unknown key, which callers must test before
// indexing.
int rowOf(QStringView key)
{
    const std::u16string_view wanted = toView(key);
    const auto *begin = std::begin(app_text_data::sortedKeys);
    const auto *end = std::end(app_text_data::sortedKeys);
    const auto *found = std::lower_bound(begin, end, wanted, [](const app_text_data::KeyIndex &entry,
                                                                std::u16string_view k) { return entry.key < k; });
    return found != end && found->key == wanted ? found->row : -1;
}

using PluralParse = plural_text::Parsed<char16_t>;
using PluralForm = plural_text::Form<char16_t>;

QStringView toQt(std::u16string_view text)
{
    return QStringView(text.data(), qsizetype(text.size()));
}

// One set of plural rules per table language, made on first use. A language
// ICU cannot serve gets none, and its counts read the "other" form.
const icu::PluralRules *pluralRules(int column)
{
    // The first call builds the rules for all columns at once, and C++ runs this initialiser only
    // once even with several threads. The array owns the rules for the rest of the run, so callers
    // may hold the returned pointer but must not delete it.
    static const auto rules = [] {
        std::array<std::unique_ptr<icu::PluralRules>, app_text_data::languageCount> all;
        for (int c = 0; c < app_text_data::languageCount; ++c) {
            const std::u16string_view code = app_text_data::languages[c];
            // Copying unit by unit from char16_t to char is correct only because language codes
            // are ASCII.
            const std::string ascii(code.begin(), code.end());
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::PluralRules> made(icu::PluralRules::forLocale(icu::Locale(ascii.c_str()), status));
            // On failure the slot stays null, and both selectForm() and the checks below test for
            // that.
            if (U_SUCCESS(status))
                all[std::size_t(c)] = std::move(made);
        }
        return all;
    }();
    return rules[std::size_t(column)].get();
}

// Picks the form for a count. An exact selector wins over a category, so with forms for exactly 1,
// "one" and "other", the count 1 takes the exact one. The result refers into `parsed` and must not
// outlive it.
const PluralForm &selectForm(const PluralParse &parsed, int column, qint64 count)
{
    for (std::size_t i = 0; i < parsed.formCount; ++i) {
        const auto exact = plural_text::exactValue(parsed.forms[i].selector);
        // Negative counts skip the exact forms: the cast would turn -1 into 18446744073709551615.
        if (exact && count >= 0 && *exact == std::uint64_t(count))
            return parsed.forms[i];
    }
    if (const icu::PluralRules *rules = pluralRules(column)) {
        // ICU names the category of the number, in English "one" for 1 and "other" for 5. A
        // category the text has no form for falls through to "other".
        const icu::UnicodeString keyword = rules->select(double(count));
        const std::u16string_view category(keyword.getBuffer(), std::size_t(keyword.length()));
        if (const PluralForm *form = parsed.find(category))
            return *form;
    }
    return *parsed.find("other"); // a parsed block always has one
}

// The block resolved to one form, "#" standing for `number`.
QString resolveBlock(const PluralParse &parsed, const PluralForm &form, QStringView number)
{
    QString text;
    text.reserve(qsizetype(parsed.before.size() + form.text.size() + parsed.after.size()) + number.size());
    text += toQt(parsed.before);
    // With the form "# messages" and the number 5, the mark is found at 0, "5" is appended, the
    // search goes on from 1, and the rest " messages" follows. Marks outside the block, in
    // `before` and `after`, are left as they are.
    std::size_t from = 0;
    for (std::size_t hash = form.text.find(u'#'); hash != std::u16string_view::npos;
         hash = form.text.find(u'#', from)) {
        text += toQt(form.text.substr(from, hash - from));
        text += number;
        from = hash + 1;
    }
    text += toQt(form.text.substr(from));
    text += toQt(parsed.after);
    return text;
}

void fillPlaceholders(QString &text, const AppTextParams &params)
{
    // A parameter without a placeholder in the text changes nothing, and a placeholder without a
    // parameter stays visible.
    for (const auto &[name, value] : params) {
        const QString placeholder = u'{' + name + u'}';
        text.replace(placeholder, value); // literal; detaches from the table on first change
    }
}

// `text` for `count`; `countName` is the placeholder of the count in a plain
// text (a plural block names its own).
QString formatCount(int column, std::u16string_view source, std::u16string_view countName, qint64 count,
                    const AppTextParams &params)
{
    // Plain digits without grouping: 1234 gives "1234" in every language.
    const QString number = QString::number(count);
    const PluralParse parsed = plural_text::parse(source);
    QString text;
    if (parsed.kind == plural_text::Kind::Plural) {
        text = resolveBlock(parsed, selectForm(parsed, column, count), number);
        countName = parsed.argument;
    } else {
        // The result may still share the characters of `source` if no placeholder is replaced, so
        // a caller whose source is not a table text must copy it.
        text = fromStatic(source);
        if (!parsed.argument.empty())
            countName = parsed.argument;
    }
    // The placeholder may also stand outside the plural block, so it is replaced there too. The
    // count goes in before the parameters; one of the same name then finds nothing left to fill.
    if (!countName.empty())
        text.replace(u'{' + toQt(countName) + u'}', number);
    fillPlaceholders(text, params);
    return text;
}

QString problemsPrefix(std::u16string_view language, std::u16string_view key)
{
    return toQt(language) + u' ' + toQt(key) + u": ";
}

} // namespace

// Replaces an outdated language code by its current one, "iw" by "he" for instance. Only an exact,
// lower-case match counts; anything else comes back unchanged, as a view of the caller's own
// characters.
QStringView canonicalLanguageCode(QStringView language)
{
    const std::u16string_view code = toView(language);
    const auto found = std::lower_bound(deprecatedLanguages.begin(), deprecatedLanguages.end(), code,
                                        [](const Deprecated &entry, std::u16string_view c) { return entry.code < c; });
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
    // An unlisted language reads column 0, which appTextPluralProblems() treats as English.
    return 0;
}

// The text for a key when no count is given as a number. An unknown key gives an empty string.
QString appText(QStringView language, QStringView key, const AppTextParams &params)
{
    const int row = rowOf(key);
    if (row < 0)
        return QString();
    const std::u16string_view source = app_text_data::texts[row][appTextColumn(language)];
    QString text;
    // Rows without a count name skip the parser; the default value takes them to the plain branch.
    const PluralParse parsed = app_text_data::countNames[row].empty() ? PluralParse{} : plural_text::parse(source);
    // Without a count the "other" form is used, and each "#" becomes the count's placeholder. With
    // the argument "count", "# messages" turns into "{count} messages", so the caller can still
    // supply the number as a parameter. The temporary string lives until resolveBlock() returns,
    // which is long enough for the view of it.
    if (parsed.kind == plural_text::Kind::Plural)
        text = resolveBlock(parsed, *parsed.find("other"), QString(u'{' + toQt(parsed.argument) + u'}'));
    else
        text = fromStatic(source);
    fillPlaceholders(text, params);
    return text;
}

// As appText(), but the count chooses the plural form and fills its own placeholder, so it need
// not be repeated in `params`.
QString appPluralText(QStringView language, QStringView key, qint64 count, const AppTextParams &params)
{
    const int row = rowOf(key);
    if (row < 0)
        return QString();
    const int column = appTextColumn(language);
    return formatCount(column, app_text_data::texts[row][column], app_text_data::countNames[row], count, params);
}

QString formatPluralText(QStringView language, QStringView text, qint64 count, const AppTextParams &params)
{
    // The text may be short-lived: copy it rather than share it.
    QString result = formatCount(appTextColumn(language), toView(text), u"count", count, params);
    // Gives the result its own characters even when no replacement has done so already.
    result.detach();
    return result;
}

// Lists what is wrong with one text for one language; an empty list means nothing was found. Plain
// texts pass at once, and a malformed block is reported alone because its forms cannot be
// examined.
QStringList pluralTextProblems(QStringView language, QStringView text)
{
    const PluralParse parsed = plural_text::parse(toView(text));
    if (parsed.kind == plural_text::Kind::Plain)
        return {};
    if (parsed.kind == plural_text::Kind::Malformed)
        return {u"malformed plural block"_s};
    QStringList problems;
    const icu::PluralRules *rules = pluralRules(appTextColumn(language));
    if (!rules)
        return {u"no plural rules for the language"_s};
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::StringEnumeration> keywords(rules->getKeywords(status));
    QStringList categories;
    for (const icu::UnicodeString *keyword = keywords ? keywords->snext(status) : nullptr;
         keyword && U_SUCCESS(status); keyword = keywords->snext(status))
        categories.append(QString(reinterpret_cast<const QChar *>(keyword->getBuffer()), keyword->length()));
    if (U_FAILURE(status) || categories.isEmpty())
        return {u"no plural rules for the language"_s};
    // Every category of the language needs a form. Russian has one, few, many and other, so a text
    // with only "one" and "other" gets two entries, for "few" and "many".
    for (const QString &category : std::as_const(categories))
        if (!parsed.find(toView(category)))
            problems.append(u"no '"_s + category + u"' form"_s);
    for (std::size_t i = 0; i < parsed.formCount; ++i) {
        const QString selector = toQt(parsed.forms[i].selector).toString();
        // The reverse check: a "few" form in an English text would never be chosen. Exact
        // selectors are not categories and pass.
        if (plural_text::isCategory(parsed.forms[i].selector) && !categories.contains(selector))
            problems.append(u"'"_s + selector + u"' is not a plural category of the language"_s);
    }
    // find() cannot give null here, since a parsed plural block has an "other" form.
    if (parsed.find("other")->text.find(u'#') == std::u16string_view::npos)
        problems.append(u"the 'other' form does not show the count"_s);
    return problems;
}

// Checks the whole table, row by row and column by column, and puts language and key before each
// problem. Besides the checks on single texts it compares each translation with the English one.
QStringList appTextPluralProblems()
{
    QStringList problems;
    for (int row = 0; row < app_text_data::rowCount; ++row) {
        const std::u16string_view key = app_text_data::keysInTableOrder[row];
        const bool englishCounts
            = plural_text::parse(app_text_data::texts[row][0]).kind == plural_text::Kind::Plural;
        for (int column = 0; column < app_text_data::languageCount; ++column) {
            const std::u16string_view language = app_text_data::languages[column];
            const std::u16string_view source = app_text_data::texts[row][column];
            for (const QString &problem : pluralTextProblems(toQt(language), toQt(source)))
                problems.append(problemsPrefix(language, key) + problem);
            UErrorCode status = U_ZERO_ERROR;
            const icu::PluralRules *rules = pluralRules(column);
            const std::unique_ptr<icu::StringEnumeration> keywords(rules ? rules->getKeywords(status) : nullptr);
            // A language with a single category, such as Chinese, needs no block, so its plain
            // text is accepted. Missing rules give false here as well.
            const bool severalCategories = keywords && keywords->count(status) > 1;
            if (englishCounts && severalCategories
                && plural_text::parse(source).kind == plural_text::Kind::Plain)
                problems.append(problemsPrefix(language, key) + u"counts in English but has no plural block"_s);
        }
    }
    return problems;
}

QStringList appTextKeys()
{
    QStringList keys;
    keys.reserve(app_text_data::rowCount);
    // Table order, not the sorted order that rowOf() searches.
    for (const auto key : app_text_data::keysInTableOrder)
        keys.append(fromStatic(key));
    return keys;
}
