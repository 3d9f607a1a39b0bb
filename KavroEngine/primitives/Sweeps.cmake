# Grids, pipelines, lathes and meshes: compiled into KavroEngine32 with the other primitives.
target_sources(KavroEngineObjects PRIVATE
  LatticeGeometry.cpp Grid.cpp Pipeline.cpp Lathe.cpp Mesh.cpp)

grimvale_add_test(KavroSweepsTest
  SOURCES ../core/Exports.cpp ../core/Accessors.cpp
    tests/PrimitiveTest.cpp tests/LatticeGeometryTest.cpp tests/GridTest.cpp tests/PipelineTest.cpp
    tests/LatheTest.cpp tests/MeshTest.cpp
  LIBS KavroEngineObjects)

# Creates, saves and loads a 128 x 128 grid and prints the times.
grimvale_add_benchmark(GridBenchmark
  SOURCES ../core/Exports.cpp ../core/Accessors.cpp tests/GridBenchmark.cpp
  LIBS KavroEngineObjects)
