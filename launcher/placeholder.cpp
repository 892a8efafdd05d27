// The launcher library's first source; the issues that build this folder replace it.
namespace halcyne_launcher_placeholder { int linked = 0; }
