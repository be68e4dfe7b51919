#version 330
// Position in drawing coordinates, texture coordinates passed through.
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;
uniform mat4 uModelViewProjection;
out vec2 vTexCoord;
void main() {
    vTexCoord = texCoord;
    gl_Position = uModelViewProjection * vec4(position, 0.0, 1.0);
}
