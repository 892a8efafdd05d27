// The generated library's first source; the issues that build this folder replace it.
namespace halcyne_generated_placeholder { int linked = 0; }
