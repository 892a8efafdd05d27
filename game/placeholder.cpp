// The game library's first source; the issues that build this folder replace it.
namespace halcyne_game_placeholder { int linked = 0; }
