// Fills the music player's playlist from the ".mp3" files of "data\musics".
#pragma once

class CMCIMusic;

void LoadMusicPlaylist(CMCIMusic& music);
