#pragma once
// One transfer to or from a controller object of CALV_OBJECTS, on the link's node, from byte 0
// of a buffer of its own. `sub` overrides the object's subindex where it spans several.
#include <string>

#include "can/KviComm.h"
#include "control/Calvaro.h"

int32_t CalvWrite(TCanComm& link, TCalvObj obj, uint32_t value, int32_t sub = -1);
int32_t CalvWriteFloat(TCanComm& link, TCalvObj obj, float value, int32_t sub = -1);
// The bytes and a closing zero byte. At most DOMAIN_ARRAY bytes fit.
int32_t CalvWriteName(TCanComm& link, TCalvObj obj, const std::string& name);
int32_t CalvRead(TCanComm& link, TCalvObj obj, TCanBuffer& data, int32_t sub = -1);
