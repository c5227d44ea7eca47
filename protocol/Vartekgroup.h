// The entries of one channel, served in turn by its poller. Refers to entries
// owned by the registry and never destroys them.
#pragma once

#include "Varteklist.h"

#include <string>

class TVartekGroup : public TVartekList {
public:
    // Passes over an offline controller this many times before its turn.
    static constexpr int OfflineSkips = 5;

    explicit TVartekGroup(const std::string& sign);
    // Entries come only from the registry, by Load.
    bool Add(std::unique_ptr<TVartekListItem>&& entry) = delete;

    void Clear() override;
    void Next() override;
    // Takes every registry entry whose sign equals the group's, in order.
    void Load(const TVartekList* registry);
    const std::string& Sign() const { return sign; }

private:
    std::string sign;
};
