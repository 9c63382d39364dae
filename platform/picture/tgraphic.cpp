/*
 * Gives the virtual destructor its one definition, outside the header.
 */
#include "picture/tgraphic.h"

TGraphic::~TGraphic() = default;
