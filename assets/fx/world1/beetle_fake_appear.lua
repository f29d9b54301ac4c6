-- Garden 1: a pair of eyes pushes up out of the ground. Crumbs of soil
-- jump up around the spot for the first moments and fall back; the effect
-- runs while the eyes' appear curve plays.

SetTexture("fx/spark.png")
SetBlendMode(kBlendNormal)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(30)

pPosition:Init(dLocus + fRange(Vec2(-22, -4), Vec2(22, 6)))
pVelocity:Init(fRange(Vec2(-30, -70), Vec2(30, -25)))
pScale:Init(fRange(0.5, 1.1))
pColor:Init(Color(0.55, 0.4, 0.25, 1))

pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, 160)))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Vec3(0.55, 0.4, 0.25), fFade(pAge, 1, 700, 0)))
Anim(fExpire(fLess(700, pAge)))

local generator = NewParticleGenerator()
local elapsed = 0

function Update(seconds)
  if gActive and elapsed < 600 then
    elapsed = elapsed + seconds * 1000
    CreateParticles(generator(30, seconds * 1000))
  end
end
