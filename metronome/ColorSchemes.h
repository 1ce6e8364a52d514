// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's two colour schemes: what each paints on the window's surfaces. Heavy
// Contrast is lime and magenta on black for reading across a room; System Default uses the
// desktop's button colours.
#include "common/Colors.h"

struct TColorScheme {
    TColor PanelColor;       // the top panel and its key legend
    TColor PanelFontColor;
    bool StartParentFont;    // the Start caption takes the panel's font and colour
    TColor StartFontColor;   // used when it does not
    TColor StartFace;        // all five states
    TColor NoteSymbol;       // the quarter note before the tempo edit
    TColor SoundFace;        // all five states
    bool SoundParentFont;    // the sound toggle takes the panel's face and colour once
    TColor SoundFontColor;   // used when it does not
    TColor EditColor;
    TColor GaugeColor;
    TColor LedPanelColor;
    TColor LedPanelFontColor;
    TColor LampColor;
    TColor AccentLampColor;
    TColor BarColor;
    TColor OffRingBrush;
    TColor OffRingPen;
    TColor OffBarBrush;
    TColor OffBarPen;
};

inline constexpr TColorScheme kHeavyContrastScheme = {
    .PanelColor = clBlack,
    .PanelFontColor = clLime,
    .StartParentFont = false,
    .StartFontColor = clFuchsia,
    .StartFace = clBlack,
    .NoteSymbol = clLime,
    .SoundFace = clBlack,
    .SoundParentFont = false,
    .SoundFontColor = clAqua,
    .EditColor = clBlack,
    .GaugeColor = clBlack,
    .LedPanelColor = clBlack,
    .LedPanelFontColor = clLime,
    .LampColor = clLime,
    .AccentLampColor = clFuchsia,
    .BarColor = clLime,
    .OffRingBrush = clBlack,
    .OffRingPen = clLime,
    .OffBarBrush = clLime,
    .OffBarPen = clBlack,
};

inline constexpr TColorScheme kSystemDefaultScheme = {
    .PanelColor = clBtnFace,
    .PanelFontColor = clBtnText,
    .StartParentFont = true,
    .StartFontColor = clBtnText,
    .StartFace = clBtnFace,
    .NoteSymbol = clBtnText,
    .SoundFace = clBtnFace,
    .SoundParentFont = true,
    .SoundFontColor = clBtnText,
    .EditColor = clWindow,
    .GaugeColor = clBtnFace,
    .LedPanelColor = clBtnFace,
    .LedPanelFontColor = clBtnText,
    .LampColor = clBtnText,
    .AccentLampColor = clBtnText,
    .BarColor = clBtnText,
    .OffRingBrush = clBtnFace,
    .OffRingPen = clBtnText,
    .OffBarBrush = clBtnText,
    .OffBarPen = clBtnFace,
};
