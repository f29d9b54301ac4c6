-- A fountain: drops thrown upward at sixty a second, pulled down by gravity,
-- each turning a quarter at every step until it falls below the basin.

SetTexture("drop.png")

SetUpGravity(300)
SetNumParticles(160)

pPosition:Init(fRange(Vec2(-4, 0), Vec2(4, 0)))
pVelocity:Init(fRange(Vec2(-40, -240), Vec2(40, -180)))
pUp:Init(fPick(Vec2(0, -1), Vec2(1, 0)))
pColor:Init(Color(0.3, 0.6, 1, 1))

pPosition:Anim(pPosition + fTimeScale(pVelocity))
pUp:Anim(fVec(-pUp[2], pUp[1]))
Anim(fExpire(fLess(40, pPosition[2])))

local generator = NewParticleGenerator()

function Update(seconds)
  CreateParticles(generator(60, seconds * 1000))
end
