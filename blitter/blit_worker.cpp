// The worker that runs command lists while the emulation goes on, with one
// mutex and one condition variable, and the waits of the emulation thread.
//
// Only blit_worker.pending, quit and begun are shared, always under the
// mutex. Everything else the worker reads (snapshot, latched list address and
// scroll origin) is written by the emulation thread before the hand-over, and
// everything it writes (video memory, clip) is read by the emulation thread
// only after a wait: the hand-over and the wait order those accesses.
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "blitter/blit_device.h"

struct blit_worker {
    std::mutex mutex;
    std::condition_variable cond; // list handed over, list finished, quit
    std::thread thread;           // none when not threaded
    uint8_t pending;              // from the hand-over until the list has run
    uint8_t quit;
    uint32_t begun; // lists the thread has begun
    blit_device *device;
    uint8_t threaded; // emulation thread only
};

void blit_worker_main(blit_worker *w)
{
    std::unique_lock<std::mutex> lock(w->mutex);
    for (;;) {
        w->cond.wait(lock, [w] { return w->quit || w->pending; });
        // A list handed over but not begun is not run once quit is asked.
        if (w->quit)
            return;
        w->begun++;
        w->cond.notify_all();
        lock.unlock();
        blit_execute_list(w->device);
        lock.lock();
        w->pending = 0;
        w->cond.notify_all();
    }
}

bool blit_thread_wanted()
{
    const char *v = std::getenv("NB7K_BLIT_THREAD");
    return !(v && v[0] == '0');
}

blit_worker *blit_worker_create(blit_device *b, bool threaded)
{
    blit_worker *w = new blit_worker{};
    w->device = b;
    w->threaded = threaded ? 1 : 0;
    if (threaded)
        w->thread = std::thread(blit_worker_main, w);
    return w;
}

void blit_worker_stop(blit_worker *w)
{
    if (w->thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(w->mutex);
            w->quit = 1;
        }
        w->cond.notify_all();
        w->thread.join();
    }
    // Nothing may wait for a list the thread dropped; any later list runs at
    // its hand-over, as without a thread.
    w->pending = 0;
    w->threaded = 0;
    if (w->device)
        w->device->pending = 0;
}

void blit_worker_free(blit_worker *w)
{
    if (!w)
        return;
    blit_worker_stop(w);
    delete w;
}

bool blit_worker_threaded(const blit_worker *w) { return w && w->threaded; }

void blit_worker_wait_begun(blit_worker *w, uint32_t count)
{
    if (!w->thread.joinable())
        return;
    std::unique_lock<std::mutex> lock(w->mutex);
    w->cond.wait(lock, [w, count] { return w->begun >= count || w->quit; });
}

void blit_hand_over(blit_device *b)
{
    blit_worker *w = b->worker;
    if (!w || !w->threaded) {
        blit_execute_list(b);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        w->pending = 1;
    }
    w->cond.notify_all();
}

void blit_wait_idle(blit_device *b)
{
    if (!b->pending)
        return;
    blit_worker *w = b->worker;
    if (w && w->threaded) {
        std::unique_lock<std::mutex> lock(w->mutex);
        w->cond.wait(lock, [w] { return !w->pending; });
    }
    b->pending = 0;
}
