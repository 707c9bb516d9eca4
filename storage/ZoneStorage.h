#pragma once
// Stored zones behind handles: a handle is the address of an encoded zone (the zone
// library's compact format) in a counted, shared node, or null for the zone over the
// reference clock alone. Relation codes: 0 different, 1 the live zone contains the
// stored one, 2 it is contained in it, 3 equal.

#include "base/Object.h"
#include "zones/DbmRef.h"

#include <cstdint>

namespace storage {

using zone_handle_t = const uint32_t*;

class ZoneStorage : public base::Object {
public:
    // The handle operation below must not hide the reference count's release.
    using base::Object::release;

    // Unknown keys are ignored.
    virtual void setProperty(const char* key, const void* value);
    // The reference gets an unshared matrix holding the stored zone; returns its dimension.
    virtual uint32_t decode(dbm::DbmRef& zone, zone_handle_t handle) = 0;
    virtual bool hasNoPositiveLowerBound(zone_handle_t handle) = 0;
    // A counted handle on the zone, stored first when it is new.
    virtual zone_handle_t encode(const dbm::DbmRef& zone, uint32_t hash) = 0;
    virtual void release(zone_handle_t handle) = 0;
    virtual void clear() = 0;
    virtual uint32_t relation(const dbm::DbmRef& zone, zone_handle_t handle) = 0;
    virtual uint32_t relationStored(zone_handle_t a, zone_handle_t b) = 0;
    // When the union of the zone and the stored one is a zone, the reference becomes it.
    virtual bool mergeIfConvex(dbm::DbmRef& zone, zone_handle_t handle) = 0;
    virtual bool isExactRelation() = 0;
    // Widens the zone to the convex hull of itself and the stored zone.
    virtual void convexHull(dbm::DbmRef& zone, zone_handle_t handle) = 0;
    virtual uint32_t dimension(zone_handle_t handle) = 0;
};

} // namespace storage
