/*
 * Computes the main window's size in logical pixels and converts logical rectangles to physical
 * ones. Both directions share scaleFor, where 96 DPI is a scale of 1, and both go through
 * truncated, so extreme inputs saturate.
 */
#include "host/window_geometry.h"

#include <cmath>
#include <limits>

namespace ondrel::host {

namespace {

    double scaleFor(unsigned dpi)
    {
        return static_cast<double>(dpi == 0 ? baseDpi : dpi) / static_cast<double>(baseDpi);
    }

    // Truncates toward zero; values beyond the 32-bit range saturate instead of
    // being undefined.
    std::int32_t truncated(double value)
    {
        constexpr double low = static_cast<double>(std::numeric_limits<std::int32_t>::min());
        constexpr double high = static_cast<double>(std::numeric_limits<std::int32_t>::max());
        if (std::isnan(value))
            return 0;
        if (value <= low)
            return std::numeric_limits<std::int32_t>::min();
        if (value >= high)
            return std::numeric_limits<std::int32_t>::max();
        return static_cast<std::int32_t>(value);
    }

    // A negative value becomes huge as unsigned and so takes the cap: -24 turns into 4294967272,
    // which is above 1440.
    std::int32_t capped(std::int32_t value, std::int32_t cap)
    {
        return static_cast<std::uint32_t>(value) > static_cast<std::uint32_t>(cap) ? cap : value;
    }

} // namespace

WindowGeometry windowGeometry(const WorkArea &workArea, unsigned dpi)
{
    const double scale = scaleFor(dpi);
    // Subtracting as doubles avoids 32-bit overflow when the edges are far apart.
    const double physicalWidth = static_cast<double>(workArea.right) - static_cast<double>(workArea.left);
    const double physicalHeight = static_cast<double>(workArea.bottom) - static_cast<double>(workArea.top);

    WindowGeometry geometry;
    geometry.x = windowOrigin;
    geometry.y = windowOrigin;
    // A 1920 x 1040 area at 144 DPI has scale 1.5: 1280 - 24 gives 1256, and 693.33 - 24 gives
    // 669.
    geometry.width = capped(truncated(physicalWidth / scale - workAreaMargin), maxWindowWidth);
    geometry.height = capped(truncated(physicalHeight / scale - workAreaMargin), maxWindowHeight);
    return geometry;
}

WindowGeometry toPhysical(const WindowGeometry &logical, unsigned dpi)
{
    // At 144 DPI the origin 10 becomes 15 and a height of 669 becomes 1003, from 1003.5.
    const double scale = scaleFor(dpi);
    return WindowGeometry {
        truncated(logical.x * scale),
        truncated(logical.y * scale),
        truncated(logical.width * scale),
        truncated(logical.height * scale),
    };
}

} // namespace ondrel::host
