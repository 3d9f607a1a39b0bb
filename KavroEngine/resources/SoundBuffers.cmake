# Sound buffers: the class, the registry exports and the per-frame scheduling, compiled into
# KavroEngine32 through the engine's object library. Included from the top-level CMakeLists.txt.
set(KAVRO_SOUND_DIR ${CMAKE_CURRENT_LIST_DIR})
target_sources(KavroEngineObjects PRIVATE
  ${KAVRO_SOUND_DIR}/SoundBuffer.cpp
  ${KAVRO_SOUND_DIR}/SoundBufferRegistry.cpp
  ${KAVRO_SOUND_DIR}/SoundBufferPlayback.cpp)
target_include_directories(KavroEngineObjects PUBLIC ${KAVRO_SOUND_DIR})

grimvale_add_test(KavroSoundBufferTest
  SOURCES
    ${CMAKE_SOURCE_DIR}/KavroEngine/core/Exports.cpp
    ${CMAKE_SOURCE_DIR}/KavroEngine/core/Accessors.cpp
    ${KAVRO_SOUND_DIR}/tests/SoundBufferTestSupport.cpp
    ${KAVRO_SOUND_DIR}/tests/SoundBufferTest.cpp
    ${KAVRO_SOUND_DIR}/tests/SoundBufferRegistryTest.cpp
    ${KAVRO_SOUND_DIR}/tests/SoundBufferPlaybackTest.cpp
    ${KAVRO_SOUND_DIR}/tests/SoundBufferOptimizeTest.cpp
  LIBS KavroEngineObjects)
