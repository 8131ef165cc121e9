#pragma once
// The options of the settings store that the pattern computations read.

extern int iPartsSeparateIndex;  // exploded display level, 0 to 9
extern int iMaxFlapBaseAngle;    // degrees: largest angle between a flap's base and its side
extern bool bFlapAlternate;      // default flaps alternate between the two sides of an edge
