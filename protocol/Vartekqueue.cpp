/*
 * Keeps requests in arrival order as a singly linked chain through each request's next field,
 * holding them as raw pointers between Push and Pop.
 */
#include "Vartekqueue.h"

#include "Vartekrequest.h"

void TVartekQueue::Push(std::unique_ptr<TVartekRequest> request)
{
    if (!request)
        return;
    TVartekRequest* r = request.release();
    // Cleared so that the new tail ends the chain.
    r->next = nullptr;
    if (tail)
        tail->next = r;
    else
        head = r;
    tail = r;
}

std::unique_ptr<TVartekRequest> TVartekQueue::Pop()
{
    if (!head)
        return nullptr;
    TVartekRequest* r = head;
    head = r->next;
    if (!head)
        tail = nullptr;
    return std::unique_ptr<TVartekRequest>(r);
}

void TVartekQueue::Clear()
{
    while (!IsEmpty())
        Pop();
}

int TVartekQueue::Count() const
{
    int n = 0;
    for (TVartekRequest* r = head; r; r = r->next)
        ++n;
    return n;
}
