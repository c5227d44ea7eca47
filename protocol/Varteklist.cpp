/*
 * Keeps registry entries as raw pointers in a vector reserved for MaxItems, with a cursor that
 * Next moves round robin and Current reads through GetItem. Add and Append refuse null entries, a
 * full list and duplicate Ids; an owning list deletes its entries on destruction.
 */
#include "Varteklist.h"

#include "Varteklistitem.h"

TVartekList::TVartekList() : TVartekList(true) {}

TVartekList::TVartekList(bool owning) : owns(owning)
{
    items.reserve(MaxItems);
}

TVartekList::~TVartekList()
{
    if (owns)
        for (TVartekListItem* e : items)
            delete e;
}

bool TVartekList::Add(std::unique_ptr<TVartekListItem>&& entry)
{
    // Ownership is released only after Append accepted the pointer, so a refused entry stays with
    // the caller's unique_ptr.
    if (!Append(entry.get()))
        return false;
    entry.release();
    return true;
}

bool TVartekList::Append(TVartekListItem* entry)
{
    if (!entry || GetCount() >= MaxItems || Find(entry->Id))
        return false;
    items.push_back(entry);
    return true;
}

TVartekListItem* TVartekList::Find(int Id) const
{
    for (TVartekListItem* e : items)
        if (e->Id == Id)
            return e;
    return nullptr;
}

TVartekListItem* TVartekList::GetItem(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return items[index];
}

void TVartekList::Clear()
{
    for (TVartekListItem* e : items)
        delete e;
    items.clear();
    cursor = 0;
}

void TVartekList::Next()
{
    // With zero or one entry the cursor stays 0; with three it runs 0, 1, 2, 0.
    if (GetCount() >= 2)
        cursor = (cursor + 1) % GetCount();
}

void TVartekList::ResetAll()
{
    cursor = 0;
    for (TVartekListItem* e : items)
        e->Reset();
}
