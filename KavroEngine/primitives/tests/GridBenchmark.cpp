// Creates a 128 x 128 grid (about 280,000 property objects), writes it into the object stream,
// reads it back into a new grid and prints the times.
//
//   wine64 build/tests/GridBenchmark.exe [rounds]
#define KAVROENGINE_BUILD
#include <KavroEngine/KavroEngine.h>
#include <KavroEngine/KavroGrids.h>

#include "Factory.h"
#include "StreamApi.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

double Now()
{
    // The counter frequency is read once, on the first call, and reused by every later call.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // Ticks times 1000 over ticks per second gives milliseconds, so the difference of two calls is
    // the elapsed time in milliseconds.
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

IGrid *NewGrid(IKavroEngineFactory *factory)
{
    IRenderObject *object = nullptr;
    if (factory->CreateRenderObject(&IID_IGrid, nullptr, &object) != S_OK)
        return nullptr;
    return static_cast<IGrid *>(object);
}

} // namespace

int main(int argc, char **argv)
{
    // Three rounds run when no argument is given.
    const int rounds = argc > 1 ? atoi(argv[1]) : 3;
    IKavroEngineFactory *factory = nullptr;
    if (CreateKavroEngineFactory(&IID_IKavroEngineFactory, &factory) != S_OK) {
        fprintf(stderr, "no factory\n");
        return 1;
    }
    for (int round = 0; round < rounds; ++round) {
        double t0 = Now();
        IGrid *grid = NewGrid(factory);
        // Setting 128 x 128 builds all field and lattice properties, so that work counts as
        // creation time.
        grid->SetDimensions(128, 128);
        double t1 = Now();

        IStdStream *stream = kavro::CreateMemoryStream();
        LONG size = 0;
        grid->WriteToStream(stream, &size);
        double t2 = Now();

        IGrid *copy = NewGrid(factory);
        // Writing leaves the position at the end. The read has to start again from 0, and it is
        // given the size the write reported.
        stream->SetPosition(0);
        copy->ReadFromStream(stream, size, nullptr);
        double t3 = Now();

        UINT properties = 0;
        copy->GetPropertyCount(&properties);
        printf("round %d: create %.1f ms, save %.1f ms (%ld bytes), load %.1f ms; %u properties\n", round + 1, t1 - t0,
               t2 - t1, static_cast<long>(size), t3 - t2, properties);
        // Each round releases its stream and both grids before the next one starts.
        stream->Release();
        copy->Release();
        grid->Release();
    }
    factory->Release();
    return 0;
}
