// The audio server KavroEngineAudio32: its one export. The interface and the request records are
// in KavroSound.h.
#pragma once

#include "KavroSound.h"

extern "C" {

// riid must be IID_IKavroEngineSoundServer (E_NOINTERFACE, out untouched, otherwise); the new
// server holds one reference.
HRESULT WINAPI CreateSoundServer(REFIID riid, void **out);

} // extern "C"
