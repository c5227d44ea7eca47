// First-in first-out chain of requests, linked through their next field.
#pragma once

#include <memory>

class TVartekRequest;

class TVartekQueue {
public:
    TVartekQueue() = default;
    TVartekQueue(const TVartekQueue&) = delete;
    TVartekQueue& operator=(const TVartekQueue&) = delete;
    ~TVartekQueue() { Clear(); }

    // The queue owns what it holds; null is ignored.
    void Push(std::unique_ptr<TVartekRequest> request);
    // Null when empty; the caller owns the result.
    std::unique_ptr<TVartekRequest> Pop();
    bool IsEmpty() const { return head == nullptr; }
    // Destroys every queued request.
    void Clear();
    int Count() const;

private:
    TVartekRequest* head = nullptr;
    TVartekRequest* tail = nullptr;
};
