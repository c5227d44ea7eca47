/*
 * Keeps a round-robin cursor over the registry entries that share one sign, giving offline
 * controllers a turn only every so often.
 */
#include "Vartekgroup.h"

#include "Varteklistitem.h"

TVartekGroup::TVartekGroup(const std::string& sign_) : TVartekList(false), sign(sign_) {}

void TVartekGroup::Clear()
{
    items.clear();
    cursor = 0;
}

void TVartekGroup::Next()
{
    int n = GetCount();
    if (n < 2) {
        cursor = 0;
        return;
    }
    // Ends: skip counts of offline entries only grow until one reaches the limit.
    TVartekListItem* e = nullptr;
    for (;;) {
        cursor = (cursor + 1) % n;
        e = items[cursor];
        if (e->Online != 0) {
            e->SkipCount = 0;
            return;
        }
        // Example: with A online and B offline, each pass over B raises its count; on the fifth
        // pass it reaches OfflineSkips and B gets the turn.
        if (++e->SkipCount >= OfflineSkips)
            break;
    }
    e->SkipCount = 0;
    for (TVartekListItem* other : items)
        if (other->SkipCount > 0)
            --other->SkipCount;
}

void TVartekGroup::Load(const TVartekList* registry)
{
    Clear();
    // A null registry leaves the group empty.
    if (!registry)
        return;
    for (int i = 0; i < registry->GetCount(); ++i) {
        TVartekListItem* e = registry->GetItem(i);
        if (e->GetSign() == sign)
            Append(e);
    }
}
