// Placeholder until the first source of this folder lands; delete it then.
namespace gm { int placeholder_effects = 0; }
