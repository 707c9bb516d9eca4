#pragma once
// Every location of a model. The locations of static processes sit in one array that
// is reserved before they are made and never grows past that: states and storage hold
// their addresses, and storage reads a location's index as its distance from entry 0.
// Locations of dynamic templates, made while a simulation runs, are allocated one by
// one and numbered after the array.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Location;

class LocationTable {
public:
    static constexpr uint64_t maxLocations = 16777216;

    LocationTable();
    LocationTable(const LocationTable&) = delete;
    LocationTable& operator=(const LocationTable&) = delete;
    ~LocationTable();

    // Room for count locations in the array; more than maxLocations is a RuntimeError.
    void reserve(uint64_t count);
    // A new location, in the array or allocated on its own (separate); a location past
    // the reservation is refused rather than moving the others.
    Location* create(int32_t processIndex, int32_t localIndex, const std::string& name, bool committed, bool urgent,
                     bool separate);
    // Locations in the array only.
    uint64_t size() const;
    // Locations in the array and those allocated on their own.
    uint64_t totalSize() const;
    uint64_t reserved() const;
    // Entries actually reserved for separately allocated locations.
    uint64_t overflowReserved() const;
    Location* get(uint32_t index);
    const Location* get(uint32_t index) const;

    uint64_t overflowReserve = 0;  // ten times the last reservation

private:
    // The array is mapped address space, so a large reservation costs only what its
    // locations use.
    Location* contiguous = nullptr;
    uint64_t contiguousCount = 0;
    uint64_t capacity = 0;
    std::vector<std::unique_ptr<Location>> overflow;
};
