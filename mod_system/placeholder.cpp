// The mod_system library's first source; the issues that build this folder replace it.
namespace halcyne_mod_system_placeholder { int linked = 0; }
