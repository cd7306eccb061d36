#version 330 core
#extension GL_ARB_sample_shading : require
// Bar shader, pixel stage: one bar per entry (a pixel column), from its lower
// end (at most 0) to its upper end (at least 0), read from a texture of end
// pairs. A few wide quads hold many bars: one thin quad per bar costs a
// software rasteriser most of a frame. Coverage is decided per sample, where
// the thin quads' edges would decide it, and the colour runs from BottomColor
// at the base to TopColor at the bar's end, as their vertex colours would,
// taken at the pixel's centre.
//
// The line below is replaced when the program is built by SampleCount and
// SampleOffsets: the back buffer's sample positions less the pixel's centre,
// as constants, so that the loop unrolls.
// @SAMPLES@
uniform sampler2D Ends;
uniform int EntryCount;
uniform vec4 TopColor;
uniform vec4 BottomColor;

in vec2 bar;
out vec4 pixelColor;

void main()
{
    int entry = int(floor(bar.x));
    if (entry < 0 || entry >= EntryCount)
        discard;
    vec2 ends = texelFetch(Ends, ivec2(entry, 0), 0).xy;
    if (!(ends.x < ends.y))
        discard;
    float acrossX = dFdx(bar.y);
    float acrossY = dFdy(bar.y);
    int mask = 0;
    for (int i = 0; i < SampleCount; ++i) {
        float y = bar.y + SampleOffsets[i].x * acrossX + SampleOffsets[i].y * acrossY;
        if (y >= ends.x && y <= ends.y)
            mask |= 1 << i;
    }
    if (mask == 0)
        discard;
    gl_SampleMask[0] = mask;
    // The colour of the part (above or below the base) on the centre's side, else of the other.
    float end = bar.y >= 0.0 ? (ends.y > 0.0 ? ends.y : ends.x) : (ends.x < 0.0 ? ends.x : ends.y);
    pixelColor = BottomColor + (TopColor - BottomColor) * (bar.y / end);
}
