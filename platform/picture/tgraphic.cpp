#include "tgraphic.h"

TGraphic::~TGraphic() = default;
