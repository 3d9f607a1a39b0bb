// The GUI callbacks of the shell, bound by control name in Menus.cpp.
#pragma once

#include <OpenGLControls.h>

// Expands to one shared signature, returning void and taking the control and two doubles, so every
// handler below has the same function type and each declaration stays one line. The macro is
// undefined at the end of this header, so the name does not reach the files that include it.
#define GAME_CALLBACK(name) void name(IOpenGLControl *control, double x, double y)

// Main menu, new game, difficulty, Esc menu, credits.
GAME_CALLBACK(OnSinglePlayerButtonClick);
GAME_CALLBACK(OnMultiPlayerButtonClick);
GAME_CALLBACK(OnVideoSettingsButtonClick);
GAME_CALLBACK(OnSoundSettingsButtonClick);
GAME_CALLBACK(OnControlsButtonClick);
GAME_CALLBACK(OnCreditsButtonClick);
GAME_CALLBACK(OnExitButtonClick);
GAME_CALLBACK(OnNewGameButtonClick);
GAME_CALLBACK(OnLoadGameButtonClick);
GAME_CALLBACK(OnNewGameBackButtonClick);
GAME_CALLBACK(OnEasyButtonClick);
GAME_CALLBACK(OnMediumButtonClick);
GAME_CALLBACK(OnHardButtonClick);
GAME_CALLBACK(OnDifficultyBackButtonClick);
GAME_CALLBACK(OnEscResumeButtonClick);
GAME_CALLBACK(OnEscLoadButtonClick);
GAME_CALLBACK(OnEscSaveButtonClick);
// These Esc-menu entries are functions of their own beside the main menu's sound-settings and
// controls handlers, so each control name binds to a distinct handler.
GAME_CALLBACK(OnEscSoundSettingsButtonClick);
GAME_CALLBACK(OnEscControlsButtonClick);
GAME_CALLBACK(OnEscQuitToMainMenuButtonClick);
GAME_CALLBACK(OnCreditsBackButtonClick);

// Load-game panel and the Esc menu's restart.
GAME_CALLBACK(OnLoadGameMenuListSelect);
GAME_CALLBACK(OnLoadGameMenuListDoubleClick);
GAME_CALLBACK(OnLoadGameMenuLoadButtonClick);
GAME_CALLBACK(OnLoadGameMenuDeleteButtonClick);
GAME_CALLBACK(OnLoadGameMenuBackButtonClick);
GAME_CALLBACK(OnEscRestartButtonClick);

// Video settings.
GAME_CALLBACK(OnVideoSettingsRenderDeviceStaticClick);
GAME_CALLBACK(OnVideoSettingsModeStaticClick);
GAME_CALLBACK(OnVideoSettingsFrequencyStaticClick);
GAME_CALLBACK(OnVideoSettingsFullscreenStaticClick);
GAME_CALLBACK(OnVideoSettingsTextureQualityStaticClick);
GAME_CALLBACK(OnVideoSettingsPolygonCountStaticClick);
GAME_CALLBACK(OnVideoSettingsDistanceRenderModelStaticClick);
GAME_CALLBACK(OnVideoSettingsDynamicShadowsStaticClick);
GAME_CALLBACK(OnVideoSettingsAntialiasingStaticClick);
GAME_CALLBACK(OnVideoSettingsBackButtonClick);
GAME_CALLBACK(OnVideoSettingsApplyButtonClick);

// Sound settings.
GAME_CALLBACK(OnSoundSettingsDriverStaticClick);
// Sliders use the same signature as buttons and static clicks, so the binding code needs only one
// function type for all of them.
GAME_CALLBACK(OnSoundSettingsMasterVolumeSliderChange);
GAME_CALLBACK(OnSoundSettingsMusicVolumeSliderChange);
GAME_CALLBACK(OnSoundSettingsBackButtonClick);
GAME_CALLBACK(OnSoundSettingsApplyButtonClick);

// Controls.
GAME_CALLBACK(OnControlsMouseSensitivitySliderChange);
GAME_CALLBACK(OnControlsInvertMouseStaticClick);
GAME_CALLBACK(OnControlsCrosshairStaticClick);
GAME_CALLBACK(OnControlsActionStaticClick);
GAME_CALLBACK(OnControlsBackButtonClick);
// Each panel has both a Back and an Apply handler as separate functions.
GAME_CALLBACK(OnControlsApplyButtonClick);

#undef GAME_CALLBACK
