/*
 * Builds the light and dark palettes and runs the switch between them. ondrelTheme() fills a
 * ThemeColors by role name from the generated table and then lays the brand's colours over it;
 * blendThemes() mixes two such sets. Theme keeps a start, a target and a current set, and its
 * animation writes the blend into the current one and emits changed() at each step. The overlay
 * colours are derived from the current set when read, and the fonts from the application's font.
 * setInstance() has to run before QML first asks create() for the singleton.
 */
#include "core/ui/theme.h"

#include "core/ui/generated_theme_roles.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QJSEngine>

#include <array>
#include <cstring>

namespace {

// A plain pointer without ownership: whoever called setInstance() must keep the object alive for
// as long as QML can use it.
Theme *s_instance = nullptr;

// Every colour role, for code that treats them alike.
constexpr std::array roleFields{
        &ThemeColors::primary,
        &ThemeColors::onPrimary,
        &ThemeColors::primaryContainer,
        &ThemeColors::onPrimaryContainer,
        &ThemeColors::inversePrimary,
        &ThemeColors::secondary,
        &ThemeColors::onSecondary,
        &ThemeColors::secondaryContainer,
        &ThemeColors::onSecondaryContainer,
        &ThemeColors::tertiary,
        &ThemeColors::onTertiary,
        &ThemeColors::tertiaryContainer,
        &ThemeColors::onTertiaryContainer,
        &ThemeColors::error,
        &ThemeColors::onError,
        &ThemeColors::errorContainer,
        &ThemeColors::onErrorContainer,
        &ThemeColors::background,
        &ThemeColors::onBackground,
        &ThemeColors::surface,
        &ThemeColors::onSurface,
        &ThemeColors::surfaceVariant,
        &ThemeColors::onSurfaceVariant,
        &ThemeColors::surfaceDim,
        &ThemeColors::surfaceBright,
        &ThemeColors::surfaceContainerLowest,
        &ThemeColors::surfaceContainerLow,
        &ThemeColors::surfaceContainer,
        &ThemeColors::surfaceContainerHigh,
        &ThemeColors::surfaceContainerHighest,
        &ThemeColors::inverseSurface,
        &ThemeColors::inverseOnSurface,
        &ThemeColors::outline,
        &ThemeColors::outlineVariant,
        &ThemeColors::shadow,
        &ThemeColors::scrim,
        &ThemeColors::surfaceTint
};

// Finds the field for a role name by its index: position i in the name list stands for position i
// in roleFields, so "onPrimary" at 1 gives the member pointer at 1. The two lists must keep the
// same order and length, or a colour lands in the wrong role. An unknown name gives null.
QColor *roleByName(ThemeColors &colors, const char *name)
{
    static constexpr const char *order[] = {
        "primary",
        "onPrimary",
        "primaryContainer",
        "onPrimaryContainer",
        "inversePrimary",
        "secondary",
        "onSecondary",
        "secondaryContainer",
        "onSecondaryContainer",
        "tertiary",
        "onTertiary",
        "tertiaryContainer",
        "onTertiaryContainer",
        "error",
        "onError",
        "errorContainer",
        "onErrorContainer",
        "background",
        "onBackground",
        "surface",
        "onSurface",
        "surfaceVariant",
        "onSurfaceVariant",
        "surfaceDim",
        "surfaceBright",
        "surfaceContainerLowest",
        "surfaceContainerLow",
        "surfaceContainer",
        "surfaceContainerHigh",
        "surfaceContainerHighest",
        "inverseSurface",
        "inverseOnSurface",
        "outline",
        "outlineVariant",
        "shadow",
        "scrim",
        "surfaceTint"
    };
    for (std::size_t i = 0; i < roleFields.size(); ++i)
        if (std::strcmp(order[i], name) == 0)
            return &(colors.*roleFields[i]);
    return nullptr;
}

QColor withAlpha(QColor color, qreal alpha)
{
    // Replaces the colour's alpha rather than scaling it, so a translucent input does not end up
    // fainter still.
    color.setAlphaF(float(alpha));
    return color;
}

QFont textStyle(int pixelSize, QFont::Weight weight = QFont::Normal, qreal letterSpacing = 0)
{
    // Starting from the application's font keeps its family and other traits; only size, weight
    // and, when not zero, letter spacing are changed.
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

} // namespace

ThemeColors ondrelTheme(bool dark)
{
    ThemeColors colors;
    colors.dark = dark;
    // Table entries whose name matches no field are passed over. A role that neither this loop nor
    // the overrides below set stays an invalid QColor. The loop must come first, as the overrides
    // write to some of the same fields.
    for (const GeneratedThemeRole &role : generatedThemeRoles) {
        if (QColor *field = roleByName(colors, role.name))
            *field = QColor::fromRgba(dark ? role.dark : role.light);
    }
    // The brand's own colours replace the generated ones.
    const auto set = [dark](QColor &field, const char *light, const char *darkValue) {
        field = QColor::fromString(QLatin1StringView(dark ? darkValue : light));
    };
    set(colors.primary, "#D95125", "#FF713D");
    set(colors.onPrimary, "#FFFFFF", "#FFFFFF");
    set(colors.primaryContainer, "#FFE7DB", "#39241D");
    set(colors.onPrimaryContainer, "#873514", "#FFB295");
    set(colors.surface, "#FAF8F6", "#0B0C0D");
    set(colors.onSurface, "#24211F", "#F2F0EE");
    set(colors.onSurfaceVariant, "#706966", "#A9A6A5");
    set(colors.surfaceContainerLowest, "#FFFFFF", "#090A0B");
    set(colors.surfaceContainerLow, "#FFFFFF", "#0F1011");
    set(colors.surfaceContainer, "#F2EEEA", "#101112");
    set(colors.surfaceContainerHigh, "#EAE4DF", "#1B1C1E");
    set(colors.surfaceContainerHighest, "#DDD5CF", "#27282A");
    set(colors.outline, "#8B817C", "#777476");
    set(colors.outlineVariant, "#DED6D0", "#2B2C2E");
    return colors;
}

ThemeColors blendThemes(const ThemeColors &a, const ThemeColors &b, qreal t)
{
    // Copying a whole side first also settles the dark flag, which cannot be mixed: it is a's
    // below t = 0.5 and b's from 0.5 on.
    ThemeColors mixed = t < 0.5 ? a : b;
    for (const auto field : roleFields) {
        // Both ends are brought to RGB so that the components can be mixed one by one. Going from
        // light to dark, primary's red runs from 217 (D9) to 255 (FF); at t = 0.5 it is 217 + 38 ×
        // 0.5 = 236.
        const QColor from = (a.*field).toRgb();
        const QColor to = (b.*field).toRgb();
        mixed.*field = QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                                        float(from.greenF() + (to.greenF() - from.greenF()) * t),
                                        float(from.blueF() + (to.blueF() - from.blueF()) * t),
                                        float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
    }
    return mixed;
}

Theme::Theme(QObject *parent)
    : QObject(parent)
    , _from(ondrelTheme(true))
    , _target(_from)
    , _current(_from)
{
    _fade.setDuration(crossFadeMs);
    _fade.setStartValue(0.0);
    _fade.setEndValue(1.0);
    _fade.setEasingCurve(QEasingCurve::InOutQuad);
    // The eased value goes in as t, so the colours start and end gently. _from and _target are
    // read afresh at each step, which is why setDark() stops the animation before it replaces
    // them.
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _current = blendThemes(_from, _target, value.toReal());
        emit changed();
    });
}

void Theme::setInstance(Theme *theme)
{
    s_instance = theme;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(s_instance);
    // The QML engine would otherwise take ownership of the object a singleton factory returns and
    // delete it together with itself, although the application root owns it.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

void Theme::setDark(bool dark, bool animate)
{
    // Compared with the target, not with the colours on screen, so repeating a request during a
    // fade does not restart it. Asking for the same theme without animation does not cut a running
    // fade short either.
    if (dark == _target.dark)
        return;
    _fade.stop();
    // The fade starts from what is on screen. A switch back halfway through therefore sets out
    // from the blend instead of jumping to a full theme first, and takes the whole duration again.
    _from = _current;
    _target = ondrelTheme(dark);
    if (animate) {
        _fade.start();
        return;
    }
    _current = _target;
    emit changed();
}

QColor Theme::hoverOverlay() const
{
    return withAlpha(_current.primary, 0.06);
}

QColor Theme::focusOverlay() const
{
    return withAlpha(_current.primary, 0.16);
}

QColor Theme::divider() const
{
    // The strength follows the target theme, so it changes in one step when a switch begins while
    // the colour beneath it still fades.
    return withAlpha(_current.outlineVariant, _target.dark ? 0.30 : 0.55);
}

QColor Theme::tooltipBackground() const
{
    return withAlpha(_current.inverseSurface, 0.92);
}

namespace {

// Measures 1 to 9 against 0 and allows 0.01 for rounding. With 0 at 8.0 and 1 at 6.5 the
// difference is 1.5, so the font counts as proportional.
bool digitsOfOneWidth(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(u'0');
    for (char16_t digit = u'1'; digit <= u'9'; ++digit)
        if (qAbs(metrics.horizontalAdvance(QChar(digit)) - zero) > 0.01)
            return false;
    return true;
}

} // namespace

QFont Theme::tabularDigits(QFont font) const
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    // Asks for the font's own tabular figures, so the family stays the same; a font without that
    // feature is drawn as before.
    font.setFeature(QFont::Tag("tnum"), 1);
    return font;
#else
    // No font features before Qt 6.7: keep the family when its figures are
    // tabular already (the usual UI fonts' are), else take a family whose are.
    if (digitsOfOneWidth(font))
        return font;
    for (const QString &family : {QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")}) {
        QFont candidate = font;
        candidate.setFamilies({family});
        // Qt silently substitutes another font for a family that is not installed. QFontInfo tells
        // which one was really matched, so a substitute is not mistaken for the family asked for.
        if (QFontInfo(candidate).family() == family && digitsOfOneWidth(candidate))
            return candidate;
    }
    // The last resort has fixed width for letters too. Only size, weight and letter spacing are
    // carried over; other traits such as italics are not.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(font.pixelSize());
    fixed.setWeight(font.weight());
    fixed.setLetterSpacing(font.letterSpacingType(), font.letterSpacing());
    return fixed;
#endif
}

QFont Theme::headlineSmall() const
{
    return textStyle(25, QFont::Normal, -0.5);
}

QFont Theme::titleMedium() const
{
    return textStyle(17, QFont::DemiBold);
}

QFont Theme::bodyLarge() const
{
    return textStyle(16);
}

QFont Theme::bodyMedium() const
{
    return textStyle(14);
}

QFont Theme::bodySmall() const
{
    return textStyle(12);
}

QFont Theme::labelLarge() const
{
    return textStyle(14, QFont::Medium);
}
