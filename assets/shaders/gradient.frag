#version 330
// iColorStart at texture x 0 to iColorEnd at texture x 1.
in vec2 vTexCoord;
uniform vec3 iColorStart;
uniform vec3 iColorEnd;
uniform float iAlpha;
out vec4 fragColor;
void main() {
    fragColor = vec4(mix(iColorStart, iColorEnd, vTexCoord.x), iAlpha);
}
