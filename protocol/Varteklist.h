// The controller registry: at most 1000 entries with unique Ids.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TVartekListItem;

class TVartekList {
public:
    static constexpr int MaxItems = 1000;

    TVartekList();
    TVartekList(const TVartekList&) = delete;
    TVartekList& operator=(const TVartekList&) = delete;
    virtual ~TVartekList();

    // Takes the entry over; on failure (null, duplicate Id, full) it stays in
    // the caller's pointer.
    bool Add(std::unique_ptr<TVartekListItem>&& entry);
    TVartekListItem* Find(int Id) const;
    TVartekListItem* GetItem(int index) const;
    TVartekListItem* Current() const { return GetItem(cursor); }
    int GetCount() const { return static_cast<int>(items.size()); }
    int GetCursor() const { return cursor; }

    // Destroys every entry.
    virtual void Clear();
    // Round robin over the entries.
    virtual void Next();
    // Cursor 0 and every entry reset.
    void ResetAll();

protected:
    explicit TVartekList(bool owning);
    // Add's checks and append; an owning list then destroys the entry.
    bool Append(TVartekListItem* entry);

    std::vector<TVartekListItem*> items;
    int cursor = 0;

private:
    bool owns;
};
