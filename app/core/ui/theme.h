/*
 * Declares the palette type and the Theme object that QML binds to. Nearly every colour getter
 * reads the current set, which moves step by step from one theme to the other during a switch,
 * while dark() and the two target getters read the set being headed for. All the colour properties
 * share the one signal changed(), so a single emission refreshes every binding. Fonts and measures
 * are constant properties and take no part in a switch. C++ code calls setDark() to start a
 * change; QML only reads.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The colour roles of one theme (Material 3 roles, built from the brand seed).
struct ThemeColors
{
    // Set by ondrelTheme() along with the colours. In a blended set it flips at the midpoint, so
    // during a fade _current.dark can still hold the old value while _target.dark has the new one.
    bool dark = false;
    // A new role needs a field here and an entry at the same position in both roleFields and the
    // name list of roleByName(). If it is missing from roleFields, blendThemes() copies it from
    // one side, and it jumps in the middle of a fade instead of blending.
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor inversePrimary;
    // From here to onBackground no brand colour is laid on top; these roles keep what the
    // generated table gave them.
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor background;
    QColor onBackground;
    QColor surface;
    QColor onSurface;
    QColor surfaceVariant;
    QColor onSurfaceVariant;
    QColor surfaceDim;
    QColor surfaceBright;
    // The brand sets all five container steps. From lowest to highest they get darker in the light
    // theme and lighter in the dark one. In the light theme the first two are both #FFFFFF, so
    // only the dark theme tells them apart.
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor inverseSurface;
    QColor inverseOnSurface;
    QColor outline;
    QColor outlineVariant;
    QColor shadow;
    QColor scrim;
    QColor surfaceTint;
};

// The light or dark theme: the generated roles with the brand's own surface,
// primary and outline colours on top.
ThemeColors ondrelTheme(bool dark);

// Each role blended from a towards b (t from 0 to 1); used for the cross-fade.
ThemeColors blendThemes(const ThemeColors &a, const ThemeColors &b, qreal t);

// The current theme, as QML sees it. Switching between light and dark
// cross-fades every colour over 280 ms.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY changed)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
    Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY changed)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor onError READ onError NOTIFY changed)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY changed)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor onBackground READ onBackground NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    // The page colours the theme is heading for: the same as surface and
    // onSurface except during the cross-fade between light and dark, when
    // those pass through the blend. The native title bar takes these.
    Q_PROPERTY(QColor targetSurface READ targetSurface NOTIFY changed)
    Q_PROPERTY(QColor targetOnSurface READ targetOnSurface NOTIFY changed)
    Q_PROPERTY(QColor surfaceVariant READ surfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor surfaceDim READ surfaceDim NOTIFY changed)
    Q_PROPERTY(QColor surfaceBright READ surfaceBright NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
    Q_PROPERTY(QColor inverseOnSurface READ inverseOnSurface NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
    Q_PROPERTY(QColor surfaceTint READ surfaceTint NOTIFY changed)

    // Interaction and component colours derived from the roles.
    Q_PROPERTY(QColor hoverOverlay READ hoverOverlay NOTIFY changed)
    Q_PROPERTY(QColor focusOverlay READ focusOverlay NOTIFY changed)
    Q_PROPERTY(QColor divider READ divider NOTIFY changed)
    Q_PROPERTY(QColor tooltipBackground READ tooltipBackground NOTIFY changed)

    // Text styles.
    Q_PROPERTY(QFont headlineSmall READ headlineSmall CONSTANT)
    Q_PROPERTY(QFont titleMedium READ titleMedium CONSTANT)
    Q_PROPERTY(QFont bodyLarge READ bodyLarge CONSTANT)
    Q_PROPERTY(QFont bodyMedium READ bodyMedium CONSTANT)
    Q_PROPERTY(QFont bodySmall READ bodySmall CONSTANT)
    Q_PROPERTY(QFont labelLarge READ labelLarge CONSTANT)
    Q_PROPERTY(qreal headlineSmallLineHeight READ headlineSmallLineHeight CONSTANT)
    Q_PROPERTY(qreal bodyLargeLineHeight READ bodyLargeLineHeight CONSTANT)
    Q_PROPERTY(qreal bodyMediumLineHeight READ bodyMediumLineHeight CONSTANT)
    Q_PROPERTY(qreal bodySmallLineHeight READ bodySmallLineHeight CONSTANT)

    // Component measures.
    Q_PROPERTY(int topBarHeight READ topBarHeight CONSTANT)
    Q_PROPERTY(int tooltipDelay READ tooltipDelay CONSTANT)
    Q_PROPERTY(int fieldRadius READ fieldRadius CONSTANT)
    Q_PROPERTY(int buttonRadius READ buttonRadius CONSTANT)
    Q_PROPERTY(int rowRadius READ rowRadius CONSTANT)
    Q_PROPERTY(int menuRadius READ menuRadius CONSTANT)
    Q_PROPERTY(int chipRadius READ chipRadius CONSTANT)
    Q_PROPERTY(int tooltipRadius READ tooltipRadius CONSTANT)

public:
    // Length of a whole fade in milliseconds; the constructor hands it to _fade. A fade that
    // starts from a half-finished blend lasts just as long.
    static constexpr int crossFadeMs = 280;

    // No default constructor: QML must use the root's instance (create()).
    explicit Theme(QObject *parent);

    // The instance QML sees; owned by the application root.
    static void setInstance(Theme *theme);
    // QML calls this in place of a constructor. Each call returns the object given to
    // setInstance(), so C++ and QML share one state and a setDark() from C++ reaches the screens.
    static Theme *create(QQmlEngine *, QJSEngine *);

    // Chooses the light or dark theme; a change cross-fades unless told not to.
    void setDark(bool dark, bool animate = true);
    // Tells where the theme is heading: it changes as soon as setDark() is called, before the
    // colours have followed.
    bool dark() const { return _target.dark; }
    // The reference stays valid as long as the Theme does, but its contents change at each step of
    // a fade; copy it to keep one moment's colours.
    const ThemeColors &current() const { return _current; }

    // From here on the getters return the colour of the moment. A caller that reads one in the
    // middle of a fade gets a blend that belongs to neither theme, and has to read again on
    // changed().
    QColor primary() const { return _current.primary; }
    QColor onPrimary() const { return _current.onPrimary; }
    QColor primaryContainer() const { return _current.primaryContainer; }
    QColor onPrimaryContainer() const { return _current.onPrimaryContainer; }
    QColor inversePrimary() const { return _current.inversePrimary; }
    QColor secondary() const { return _current.secondary; }
    QColor onSecondary() const { return _current.onSecondary; }
    QColor secondaryContainer() const { return _current.secondaryContainer; }
    QColor onSecondaryContainer() const { return _current.onSecondaryContainer; }
    QColor tertiary() const { return _current.tertiary; }
    QColor onTertiary() const { return _current.onTertiary; }
    QColor tertiaryContainer() const { return _current.tertiaryContainer; }
    QColor onTertiaryContainer() const { return _current.onTertiaryContainer; }
    QColor error() const { return _current.error; }
    QColor onError() const { return _current.onError; }
    QColor errorContainer() const { return _current.errorContainer; }
    QColor onErrorContainer() const { return _current.onErrorContainer; }
    QColor background() const { return _current.background; }
    QColor onBackground() const { return _current.onBackground; }
    QColor surface() const { return _current.surface; }
    QColor onSurface() const { return _current.onSurface; }
    // Taken from _target, so both values hold still through a fade although changed() keeps
    // firing; a listener that does costly work can compare with the last value and skip the
    // repeats.
    QColor targetSurface() const { return _target.surface; }
    QColor targetOnSurface() const { return _target.onSurface; }
    QColor surfaceVariant() const { return _current.surfaceVariant; }
    QColor onSurfaceVariant() const { return _current.onSurfaceVariant; }
    QColor surfaceDim() const { return _current.surfaceDim; }
    QColor surfaceBright() const { return _current.surfaceBright; }
    QColor surfaceContainerLowest() const { return _current.surfaceContainerLowest; }
    QColor surfaceContainerLow() const { return _current.surfaceContainerLow; }
    QColor surfaceContainer() const { return _current.surfaceContainer; }
    QColor surfaceContainerHigh() const { return _current.surfaceContainerHigh; }
    QColor surfaceContainerHighest() const { return _current.surfaceContainerHighest; }
    QColor inverseSurface() const { return _current.inverseSurface; }
    QColor inverseOnSurface() const { return _current.inverseOnSurface; }
    QColor outline() const { return _current.outline; }
    QColor outlineVariant() const { return _current.outlineVariant; }
    QColor shadow() const { return _current.shadow; }
    QColor scrim() const { return _current.scrim; }
    QColor surfaceTint() const { return _current.surfaceTint; }

    // Text line heights (multiples of the font size) and component measures.
    qreal headlineSmallLineHeight() const { return 1.25; }
    // With the 16 pixel bodyLarge font this makes lines of 16 × 1.65 = 26.4 pixels; bodyMedium
    // below comes to 14 × 1.4 = 19.6.
    qreal bodyLargeLineHeight() const { return 1.65; }
    qreal bodyMediumLineHeight() const { return 1.4; }
    qreal bodySmallLineHeight() const { return 1.45; }
    // These measures are declared CONSTANT, so QML bindings are not told of later changes. Making
    // one depend on state would also need a notify signal on its property.
    int topBarHeight() const { return 68; }
    int tooltipDelay() const { return 450; }
    int fieldRadius() const { return 10; }
    int buttonRadius() const { return 9; }
    int rowRadius() const { return 9; }
    int menuRadius() const { return 12; }
    int chipRadius() const { return 8; }
    int tooltipRadius() const { return 8; }

    // The four derived colours are worked out from _current at each call and stored nowhere, so
    // they follow a fade without any upkeep of their own.
    QColor hoverOverlay() const;
    QColor focusOverlay() const;
    QColor divider() const;
    QColor tooltipBackground() const;

    // Each call builds the font anew from the application's font. The property is CONSTANT,
    // though, so QML text does not hear of it when the application's font changes later; that font
    // should be set before the screens load.
    QFont headlineSmall() const;
    // The font with digits of one width, so figures line up and a code does
    // not shift as it is read (the smart card's value).
    Q_INVOKABLE QFont tabularDigits(QFont font) const;
    QFont titleMedium() const;
    QFont bodyLarge() const;
    QFont bodyMedium() const;
    QFont bodySmall() const;
    QFont labelLarge() const;

signals:
    // Emitted at each step of a fade, but once for a switch without animation. As every colour
    // property names it, anything connected here runs many times within 280 ms and should be
    // cheap.
    void changed();

private:
    // The colours on screen when the last switch began, which may themselves be a blend. It must
    // stay declared before the next two sets, since the constructor initialises both of them from
    // it and members are initialised in order of declaration.
    ThemeColors _from;
    // Always a full theme from ondrelTheme(), never a blend. setDark() replaces it at once and
    // compares new requests with its dark flag.
    ThemeColors _target;
    // What the screens are painted with: recomputed from _from and _target at each step, or set
    // straight to _target when a switch is not animated.
    ThemeColors _current;
    // Runs from 0 to 1 and supplies the t of blendThemes(). Being declared last, it is destroyed
    // before the colour sets its handler reads.
    QVariantAnimation _fade;
};
