#pragma once

// Size and place of the main window. Plain C++ so the Windows build check can
// compile it without Qt.

#include <cstdint>

namespace ondrel::host {

// A rectangle in physical pixels, right and bottom exclusive.
struct WorkArea
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// Origin and size in logical pixels (1/96 inch) or, after toPhysical, in
// physical pixels.
struct WindowGeometry
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const WindowGeometry &, const WindowGeometry &) = default;
};

inline constexpr std::int32_t maxWindowWidth = 1440;
inline constexpr std::int32_t maxWindowHeight = 1000;
inline constexpr double workAreaMargin = 24.0;
inline constexpr std::int32_t windowOrigin = 10;
inline constexpr unsigned baseDpi = 96;

// The main window's logical origin and size for the work area of the primary
// monitor at the system DPI: the work area in logical pixels less a 24-pixel
// margin, truncated toward zero, capped at 1440 x 1000; origin (10, 10). The
// cap compares the value as unsigned, so a work area smaller than the margin
// gives the cap rather than a negative size. A DPI of 0 counts as 96.
WindowGeometry windowGeometry(const WorkArea &workArea, unsigned dpi);

// The logical geometry in physical pixels at the DPI of the monitor the
// window opens on; each product is truncated toward zero.
WindowGeometry toPhysical(const WindowGeometry &logical, unsigned dpi);

} // namespace ondrel::host
