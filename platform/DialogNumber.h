#pragma once
// Numbers typed into dialog fields and numbers written back into them. Every dialog reads its
// fields through ParseDialogNumber, so they all agree on what a field means: the number at the
// start of the text (after blanks), whatever follows it; 0 when the text does not start with a
// number. A value that is not finite (an overflowing exponent, "inf", "nan") is 0 as well, so
// no dialog ever computes with one. Numbers use the decimal point whatever the user's locale.

#include <string>

double ParseDialogNumber(const std::wstring& text);

// printf-style formatting of one number for a field ("%.6f", "%.2f", "%d" with an int), in the
// C locale. Not-finite values print as "0".
std::wstring FormatDialogNumber(const char* format, double value);
std::wstring FormatDialogInt(int value);

// The "%d" of a size shown in millimetres: value + 0.5 truncated, held inside the int range
// (0 for a value that is not finite).
int RoundForDialog(double value);
