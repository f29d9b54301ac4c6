-- Garden 1: a pest lands in the garden. A puff of garden dust spreads
-- sideways from under its feet and settles while the pest's appear curves
-- play.

SetTexture("fx/spark.png")
SetBlendMode(kBlendNormal)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(24)

pPosition:Init(dLocus + fRange(Vec2(-12, -3), Vec2(12, 3)))
pVelocity:Init(fRange(Vec2(-55, -18), Vec2(55, 4)))
pScale:Init(fRange(0.6, 1.3))
pColor:Init(Color(0.5, 0.42, 0.3, 0.9))

pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, 45)))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Vec3(0.5, 0.42, 0.3), fFade(pAge, 0.9, 800, 0)))
Anim(fExpire(fLess(800, pAge)))

local generator, elapsed

-- Back to the start of the puff: a pest that stops or walks on again shows
-- it anew, on the state loaded once.
function Restart()
  generator = NewParticleGenerator()
  elapsed = 0
end
Restart()

function Update(seconds)
  if gActive and elapsed < 300 then
    elapsed = elapsed + seconds * 1000
    CreateParticles(generator(60, seconds * 1000))
  end
end
