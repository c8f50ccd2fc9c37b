/*
 * Turns a TCalvObj into one SDO transfer: each call looks up index, subindex and, where it
 * applies, width in CALV_OBJECTS, and returns the link's result code unchanged for the caller to
 * test against 0.
 */
#include "control/CalvaroSdo.h"

#include <cstring>

namespace {
int32_t Sub(const TCalvObject& o, int32_t sub) {
    // A negative value selects the table's subindex, so 0 stays usable as an override.
    return sub < 0 ? o.SubIx : sub;
}
}  // namespace

int32_t CalvWrite(TCanComm& link, TCalvObj obj, uint32_t value, int32_t sub) {
    const TCalvObject& o = CalvObject(obj);
    TCanBuffer data;
    data.dX() = value;  // little-endian: the low bytes come first, whatever the width
    return link.WriteSDO(link.CanNode, o.Index, Sub(o, sub), o.Width, data);
}

int32_t CalvWriteFloat(TCanComm& link, TCalvObj obj, float value, int32_t sub) {
    const TCalvObject& o = CalvObject(obj);
    TCanBuffer data;
    data.sX() = value;
    return link.WriteSDO(link.CanNode, o.Index, Sub(o, sub), 4, data);
}

int32_t CalvWriteName(TCanComm& link, TCalvObj obj, const std::string& name) {
    const TCalvObject& o = CalvObject(obj);
    // Tested before the copy; 255 characters still pass and go out as 256 bytes with the zero
    // byte.
    if (name.size() > DOMAIN_ARRAY) throw TRangeError("controller name too long");
    TCanBuffer data;
    std::memcpy(data.Buf, name.data(), name.size());
    data.Buf[name.size()] = 0;
    return link.WriteSDO(link.CanNode, o.Index, o.SubIx, static_cast<int32_t>(name.size()) + 1,
                         data);
}

int32_t CalvRead(TCanComm& link, TCalvObj obj, TCanBuffer& data, int32_t sub) {
    const TCalvObject& o = CalvObject(obj);
    int32_t len = 0;
    return link.ReadSDO(link.CanNode, o.Index, Sub(o, sub), len, data);
}
