#version 330
// The previous picture with its colour scaled by "blendOpacity".
in vec2 vTexCoord;
out vec4 fragColor;
uniform sampler2D tex0;
uniform float blendOpacity;

void main() {
    fragColor = vec4(texture(tex0, vTexCoord).rgb * blendOpacity, 1.0);
}
