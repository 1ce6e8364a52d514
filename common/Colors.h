// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Colours as the windows' layouts and colour schemes give them: 0x00BBGGRR for a fixed colour,
// 0xFF0000nn for the desktop's colour number nn, which is looked up when the colour is used, so
// that the desktop's current palette decides it. GUI thread (system colours read the
// application's palette).
#include <QColor>
#include <cstdint>

using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x00000000;
inline constexpr TColor clRed = 0x000000FF;
inline constexpr TColor clLime = 0x0000FF00;
inline constexpr TColor clAqua = 0x00FFFF00;
inline constexpr TColor clFuchsia = 0x00FF00FF;
inline constexpr TColor clWhite = 0x00FFFFFF;
inline constexpr TColor clWindow = 0xFF000005;
inline constexpr TColor clBtnFace = 0xFF00000F;
inline constexpr TColor clGrayText = 0xFF000011;
inline constexpr TColor clBtnText = 0xFF000012;

constexpr bool IsSystemColor(TColor color) { return (color & 0xFF000000u) == 0xFF000000u; }

// The colour to paint with. System colours come from the application's palette (button face,
// button text, window background, greyed text); a system colour number without a counterpart
// there is black.
QColor ColorToQColor(TColor color);
