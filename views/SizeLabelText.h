#pragma once
// The text of one size label of the 3D view's size box: "%dmm" of the size rounded to the
// nearest millimetre, or "%.2fin" in inch mode. Sizes beyond the int range are held at its ends
// and NaN shows as 0, the way the status bar's assembled size guards them.

#include <string>

std::wstring SizeLabelText(double sizeMm, int lengthUnit);
