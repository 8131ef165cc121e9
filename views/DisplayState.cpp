/*
 * Defines the display switches and tool modes declared in the header, with their start-up values:
 * faces and edges shown, 2D tool 6.
 */
#include "views/DisplayState.h"

bool g_showFaces = true;
bool g_showEdges = true;
bool g_emphasizeFoldLines = false;
bool g_showGrid = false;
bool g_showGuides = false;
bool g_showPageNumbers = false;
bool g_checkCollisionOnMove = false;
Point2 g_guidePos;

int g_modelTool = 0;
int g_prevModelTool = 0;
int g_edgePickMode = 0;
int g_shapeEditMode = 0;
bool g_symmetricEdgeSelect = false;
int g_patternTool = 6;
int g_axisChangeStep = -1;
bool g_inPrintPreview = false;
