#pragma once
// The entry point of the benchmarks that draw: the application object on the offscreen platform, on the
// event loop the application itself runs on, then every benchmark.

#include <core/process/EventLoopChoice.h>

#include <QByteArray>
#include <benchmark/benchmark.h>

template <typename Application> int runOffscreenBenchmarks(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    EventLoopChoice::preferQtEventLoop(argc, argv);
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
