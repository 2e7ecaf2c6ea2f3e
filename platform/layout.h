// Where things go on the screen: sizes, positions and fonts of the main screen, the status icon, the
// About page and the dialog rows, named once.
#pragma once

#include <cstdint>

// The phone's screen classes.
namespace screen {
inline constexpr int LargeWidth = 240; // this wide or wider: the large screen class
inline constexpr int WideWidth = 320;  // exactly this wide: the wide screen class
inline constexpr int TallHeight = 240; // taller than this: a tall screen
} // namespace screen

// Rows of a dialog's controls.
namespace dialogrow {
inline constexpr int SmallHeight = 17;
inline constexpr int LargeHeightExtra = 4;
inline constexpr int SmallPitch = 21;
inline constexpr int LargePitchExtra = 8;
inline constexpr int Left = 4;
inline constexpr int TopMargin = 4;
inline constexpr int WidthMargin = 8;
inline constexpr int WideScreenWidthCut = 12; // screens wider than 240 lose this much more
} // namespace dialogrow

// Which row each dialog's controls take, from 1 at the top.
namespace rows {
inline constexpr int LocationLabel = 1;
inline constexpr int LocationList = 2;
inline constexpr int ProgramLabel = 3;
inline constexpr int ProgramList = 4;
inline constexpr int MacroLabel = 1;
inline constexpr int MacroList = 2;
inline constexpr int DeleteCheckBox = 3;
inline constexpr int NameLabel = 1;
inline constexpr int NameEdit = 2;
} // namespace rows

// A font description's three fields that the system sets.
struct FontSize {
    int height;
    int width;
    int weight;
};

namespace mainscreen {
inline constexpr int TitleTop = 63; // from the picture's top
inline constexpr int TitleHeight = 63;
inline constexpr int VersionTop = 94;
inline constexpr int VersionHeight = 126;
inline constexpr FontSize TitleFont{28, 7, 600};
inline constexpr FontSize VersionFont{24, 6, 400};
} // namespace mainscreen

// Where the status icon goes, in screen pixels.
namespace statusicon {
inline constexpr int WideX = 182;
inline constexpr int WideY = 5;
inline constexpr int LargeX = 125;
inline constexpr int LargeY = 6;
inline constexpr int NarrowX = 89;
inline constexpr int NarrowY = 2;
inline constexpr int OwnSize = 0; // drawn at the icon's own size
inline constexpr std::uint32_t Frame = 0;
} // namespace statusicon

// The About page. u is TallStep on a tall screen, else 0; each line's top is Base + Steps * u.
namespace aboutpage {
inline constexpr int TallStep = 10;
inline constexpr int LineHeight = 17; // plus u
inline constexpr int TitleTopTallLarge = 3;
inline constexpr int TitleHeight = 40;
struct LineTop {
    int base;
    int steps;
};
inline constexpr LineTop VersionLine{28, 1};
inline constexpr LineTop TextLine1{46, 2};
inline constexpr LineTop TextLine2{64, 3};
// One step more for each line down, so that on tall screens the lines keep one spacing.
inline constexpr LineTop TextLine3{82, 4};
inline constexpr LineTop ContactLine{100, 5};
inline constexpr LineTop WebLine{118, 6};
inline constexpr FontSize TitleFont{30, 10, 800};
inline constexpr FontSize BodyFont{17, 5, 10};
inline constexpr FontSize SmallWebFont{17, 4, 10};
inline constexpr int LargeWebFontWidth = 5; // its height is the line height
inline constexpr int LargeWebFontWeight = 600;
} // namespace aboutpage

namespace dialogframe {
inline constexpr std::intptr_t Failed = -1; // what a modal run gives when the dialog cannot be made
inline constexpr std::uint32_t CommandIdMask = 0xFFFF;
inline constexpr int NotificationShift = 16;
inline constexpr int HotKeyCodeShift = 16; // a hot key's code sits in the high word of the second parameter
inline constexpr std::intptr_t EndCodeClosed = 0;
} // namespace dialogframe
