#pragma once

// The title-bar appearance the application asks for. Plain C++: the Windows
// layer uses it without Qt.

#include <cstdint>

namespace ondrel::host {

// Colours are Windows colour references, 0x00BBGGRR.
struct TitleBarChrome
{
    bool dark = true;
    std::uint32_t captionColour = 0x000F1012;
    std::uint32_t textColour = 0x00EEF2F5;

    friend bool operator==(const TitleBarChrome &, const TitleBarChrome &) = default;
};

// 0xAARRGGBB to 0x00BBGGRR; alpha is dropped.
constexpr std::uint32_t colourReferenceFromArgb(std::uint32_t argb)
{
    const std::uint32_t red = (argb >> 16) & 0xFFu;
    const std::uint32_t green = (argb >> 8) & 0xFFu;
    const std::uint32_t blue = argb & 0xFFu;
    return red | (green << 8) | (blue << 16);
}

// Puts a TitleBarChrome on the real window. Each platform has its own; where
// the window system offers nothing, apply does nothing.
class TitleBarLayer
{
public:
    virtual ~TitleBarLayer() = default;
    virtual void apply(const TitleBarChrome &chrome) = 0;
};

class NoTitleBarLayer final : public TitleBarLayer
{
public:
    void apply(const TitleBarChrome &) override { }
};

} // namespace ondrel::host
